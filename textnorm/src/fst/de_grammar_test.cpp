#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "textnorm/src/fst/testing/icu_spellout.h"

namespace textnorm {
namespace de_grammar_test {

using testing::decimalDigits;
using testing::grouped;

std::optional<std::string> spoken(const std::string& text) { return testing::spokenIn(text, "de"); }

TEST(GermanGrammar, ReadsNumbersInSentences) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Ich habe 5 Äpfel.", "Ich habe fünf Äpfel."},
      {"Es sind -3 Grad", "Es sind minus drei Grad"},
      {"1.234.567 Menschen",
       "eine Million zweihundertvierunddreißigtausendfünfhundertsiebenundsechzig Menschen"},
      {"21 Tage", "einundzwanzig Tage"},
      {"101 Nächte", "einhunderteins Nächte"},
      {"2000001", "zwei Millionen eins"},
      {"1000000000000000", "eine Billiarde"},
      {"Pi ist 3,14", "Pi ist drei Komma eins vier"},
      {"50% Rabatt, 2,5 % Steuer", "fünfzig Prozent Rabatt, zwei Komma fünf Prozent Steuer"},
      {"3/4 Liter", "drei Viertel Liter"},
      {"1/2 Stunde", "ein halb Stunde"},
      {"3/2", "drei halbe"},
      {"1/3", "ein Drittel"},
      {"7/100", "sieben Hundertstel"},
      {"am 3. Mai", "am dritten Mai"},
      {"am 1. Jan. 2020", "am ersten Januar zweitausendzwanzig"},
      {"der 21. März 1990", "der einundzwanzigste März neunzehnhundertneunzig"},
      {"am 03.05.2020", "am dritten Mai zweitausendzwanzig"},
      {"bis 7.12.1905", "bis siebten Dezember neunzehnhundertfünf"},
      {"am 2020-05-03", "am dritten Mai zweitausendzwanzig"},
      {"vom 1905-12-07 bis 2020-5-3",
       "vom siebten Dezember neunzehnhundertfünf bis dritten Mai zweitausendzwanzig"},
      {"um 14:30 Uhr", "um vierzehn Uhr dreißig"},
      {"um 14:30", "um vierzehn Uhr dreißig"},
      {"um 1:05 Uhr", "um ein Uhr fünf"},
      {"um 9:00", "um neun Uhr"},
      {"5 €", "fünf Euro"},
      {"5,50 €", "fünf Euro fünfzig"},
      {"€1", "ein Euro"},
      {"$3,05", "drei Dollar fünf"},
      {"100 CHF", "einhundert Franken"},
      {"Er kam als 3.", "Er kam als drei."},
      {"Agent 007", "Agent null null sieben"},
      // Two readings of the same weight: a decimal before the second comma or after the first.
      {"1,2,3", "eins, zwei Komma drei"},
      {"Keine Zahlen hier.", "Keine Zahlen hier."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spoken(text), expected) << text;
}

// Ordinary text of news, addresses, timetables and prices, each sentence with the whole reading a
// German speaker gives it.
TEST(GermanGrammar, ReadsOrdinaryText) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Der Zug fährt um 8:15 Uhr von Gleis 3 ab.",
       "Der Zug fährt um acht Uhr fünfzehn von Gleis drei ab."},
      {"Die Sitzung ist am 4. März 2024 um 10:30 Uhr.",
       "Die Sitzung ist am vierten März zweitausendvierundzwanzig um zehn Uhr dreißig."},
      {"Rufen Sie uns unter 030 12345678 an.",
       "Rufen Sie uns unter null drei null, eins zwei drei vier fünf sechs sieben acht an."},
      {"Meine Handynummer ist +49 171 1234567.",
       "Meine Handynummer ist plus vier neun, eins sieben eins, eins zwei drei vier fünf sechs "
       "sieben."},
      {"Das Museum ist von 10:00-18:00 Uhr geöffnet.",
       "Das Museum ist von zehn Uhr bis achtzehn Uhr geöffnet."},
      {"Kinder von 3-5 Jahren zahlen nichts.", "Kinder von drei bis fünf Jahren zahlen nichts."},
      {"Die Karte kostet 12,50 €.", "Die Karte kostet zwölf Euro fünfzig."},
      {"Die Wohnung kostet 250.000 €.", "Die Wohnung kostet zweihundertfünfzigtausend Euro."},
      {"Die Firma verdiente 5 Mio. € im Jahr 2023.",
       "Die Firma verdiente fünf Millionen Euro im Jahr zweitausenddreiundzwanzig."},
      {"Im Hof spielen 1 Hund und 1 Katze.", "Im Hof spielen ein Hund und eine Katze."},
      {"Wir bleiben für 1 Tag.", "Wir bleiben für einen Tag."},
      {"Er kam mit 1 Kind.", "Er kam mit einem Kind."},
      {"Morgen werden es 30 °C in München und -2 °C in Kiel.",
       "Morgen werden es dreißig Grad Celsius in München und minus zwei Grad Celsius in Kiel."},
      {"Ich kaufe 2,5 kg Kartoffeln.", "Ich kaufe zwei Komma fünf Kilogramm Kartoffeln."},
      {"Auf der Autobahn gilt 130 km/h.",
       "Auf der Autobahn gilt einhundertdreißig Kilometer pro Stunde."},
      {"Ludwig XIV. war König von Frankreich.", "Ludwig der Vierzehnte war König von Frankreich."},
      {"Elisabeth II. regierte 70 Jahre.", "Elisabeth die Zweite regierte siebzig Jahre."},
      {"Lesen Sie Kapitel IV bis Montag.", "Lesen Sie Kapitel vier bis Montag."},
      {"Schreiben Sie an info@hotel-sonne.de.",
       "Schreiben Sie an info at hotel Bindestrich sonne Punkt de."},
      {"Mehr unter www.bahn.de/fahrplan.",
       "Mehr unter w w w Punkt bahn Punkt de Schrägstrich fahrplan."},
      {"Die Musik der 80er ist zurück.", "Die Musik der achtziger ist zurück."},
      {"COVID-19 veränderte 2020 alles.", "COVID neunzehn veränderte zweitausendzwanzig alles."},
      {"Die Inflation stieg um 3,5 % im Jahr 2022.",
       "Die Inflation stieg um drei Komma fünf Prozent im Jahr zweitausendzweiundzwanzig."},
      {"Er wohnt in der Hauptstraße 21.", "Er wohnt in der Hauptstraße einundzwanzig."},
      {"Der letzte Zug fährt um 21:00 Uhr.", "Der letzte Zug fährt um einundzwanzig Uhr."},
      {"Bayern gewann 3:1.", "Bayern gewann drei zu eins."},
      {"Der Laden ist 24/7 geöffnet.", "Der Laden ist vierundzwanzig sieben geöffnet."},
      {"Die Bauarbeiten dauern von 2024-2026.",
       "Die Bauarbeiten dauern von zweitausendvierundzwanzig bis zweitausendsechsundzwanzig."},
      {"Der Lkw wiegt 1 t und ist 12 m lang.",
       "Der Lkw wiegt eine Tonne und ist zwölf Meter lang."},
      {"Es werden 10-15 cm Schnee erwartet.",
       "Es werden zehn bis fünfzehn Zentimeter Schnee erwartet."},
      {"Heute ist der 3. Mai.", "Heute ist der dritte Mai."},
      {"Die Fahrt dauert 1 h.", "Die Fahrt dauert eine Stunde."},
      {"Seit 1990 lebt er hier.", "Seit neunzehnhundertneunzig lebt er hier."},
      {"Der Erste Weltkrieg dauerte von 1914-1918.",
       "Der Erste Weltkrieg dauerte von neunzehnhundertvierzehn bis neunzehnhundertachtzehn."},
      {"Er gewann 1.000.000 € im Lotto.", "Er gewann eine Million Euro im Lotto."},
      {"Die Stadt hat 1,5 Mio. Einwohner.", "Die Stadt hat eins Komma fünf Millionen Einwohner."},
      {"Wir treffen uns am 1. Januar.", "Wir treffen uns am ersten Januar."},
      {"Ein E-Mail-Postfach mit 3 Ordnern.", "Ein E-Mail-Postfach mit drei Ordnern."},
      {"In 1 Stunde geht es los.", "In einer Stunde geht es los."},
      {"Er wurde 2. im Rennen.", "Er wurde Zweiter im Rennen."},
      {"Er kam als 3. ins Ziel.", "Er kam als Dritter ins Ziel."},
      {"Der Zug fährt um 8.15 Uhr.", "Der Zug fährt um acht Uhr fünfzehn."},
      {"Wir essen um 19.00 Uhr.", "Wir essen um neunzehn Uhr."},
      {"Das Büro ist von 8.00-16.30 Uhr besetzt.",
       "Das Büro ist von acht Uhr bis sechzehn Uhr dreißig besetzt."},
      {"Am 3. Tag regnete es.", "Am dritten Tag regnete es."},
      {"Der 2. Weltkrieg endete im Mai.", "Der zweite Weltkrieg endete im Mai."},
      {"Sie wohnt im 3. Stock.", "Sie wohnt im dritten Stock."},
      {"Er feiert seinen 100. Geburtstag.", "Er feiert seinen hundertsten Geburtstag."},
      {"Das war sein 3. Tor.", "Das war sein drittes Tor."},
      {"Es ist ihr 2. Album.", "Es ist ihr zweites Album."},
      {"In der 2. Runde schied er aus.", "In der zweiten Runde schied er aus."},
      {"Der 1. FC Köln steigt auf.", "Der erste FC Köln steigt auf."},
      {"Sie belegte den 21. Platz.", "Sie belegte den einundzwanzigsten Platz."},
      {"2. Platz für Berlin, 3. Liga für Kiel.", "zweiter Platz für Berlin, dritte Liga für Kiel."},
      {"Zum 1000. Mal!", "Zum tausendsten Mal!"},
      {"Ein Ticket kostet ¥500 oder 15 CHF.",
       "Ein Ticket kostet fünfhundert Yen oder fünfzehn Franken."},
      {"Es kostet 20 GBP oder USD 5,50.", "Es kostet zwanzig Pfund oder fünf Dollar fünfzig."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spoken(text), expected) << text;
}

TEST(GermanGrammar, CardinalsAreReadAsIcuSpellsThem) {
  const testing::IcuSpellout icu("de", "%spellout-numbering");
  std::vector<std::int64_t> values;
  for (std::int64_t value = 0; value < 120; ++value) values.push_back(value);
  for (std::int64_t value = 120; value <= 10000; value += 13) values.push_back(value);
  std::mt19937_64 random(41);
  std::uniform_int_distribution<std::int64_t> below(0, 999'999'999'999);
  for (int i = 0; i < 200; ++i) values.push_back(below(random));
  for (const std::int64_t value : {1'000'001LL, 101'000'000LL, 1'001'000'000LL, 2'000'001'000LL}) {
    values.push_back(value);
  }
  for (const auto value : values) {
    const auto digits = decimalDigits(value);
    const auto words = icu(value);
    EXPECT_EQ(spoken("Ich zählte " + digits + " Schafe"), "Ich zählte " + words + " Schafe")
        << digits;
    EXPECT_EQ(spoken("etwa " + grouped(digits, ".")), "etwa " + words) << digits;
  }
}

TEST(GermanGrammar, DaysAndYearsAreReadAsIcuSpellsThem) {
  const testing::IcuSpellout ordinal("de", "%spellout-ordinal-n");
  const testing::IcuSpellout year("de", "%spellout-numbering-year");
  for (int day = 1; day <= 31; ++day) {
    EXPECT_EQ(spoken(std::to_string(day) + ". Mai"), ordinal(day) + " Mai") << day;
  }
  for (int value = 1000; value <= 2999; value += 7) {
    EXPECT_EQ(spoken("1.1." + std::to_string(value)), "ersten Januar " + year(value)) << value;
  }
}

// Outside dates too, but for a hundred and a thousand alone, said "hundertste" and "tausendste".
TEST(GermanGrammar, OrdinalsBeforeNounsAreReadAsIcuSpellsThem) {
  const testing::IcuSpellout ordinal("de", "%spellout-ordinal-n");
  std::vector<int> values;
  for (int value = 1; value <= 130; ++value) values.push_back(value);
  for (int value = 131; value <= 9999; value += 97) values.push_back(value);
  values.push_back(1000);
  for (const int value : values) {
    const auto expected = value == 100    ? std::string("hundertsten")
                          : value == 1000 ? std::string("tausendsten")
                                          : ordinal(value);
    EXPECT_EQ(spoken("am " + std::to_string(value) + ". Tag"), "am " + expected + " Tag") << value;
  }
}

TEST(GermanGrammar, NoDigitSurvivesAndPlainWordsStay) {
  static constexpr const char* kPieces[] = {
      "Wort", "Äpfel", "5",    "0", "2020", "3,14", "1.234", "3.",    "Mai",     "%",  "/",
      "-",    ":",     "€",    ".", ",",    "(",    ")",     " ",     "  ",      "\t", "km",
      "°C",   "80er",  "XIV.", "@", "www.", "Mio.", "der ",  "1 Tag", "030 1234"};
  std::mt19937 random(13);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  for (int round = 0; round < 150; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += kPieces[pick(random)];
    const auto result = spoken(text);
    ASSERT_TRUE(result) << text;
    EXPECT_EQ(result->find_first_of("0123456789"), std::string::npos) << text << " -> " << *result;
  }
  for (const char* plain : {"schlichte Wörter bleiben", "Hallo, Welt!", "Äpfel und Birnen"}) {
    EXPECT_EQ(spoken(plain), plain);
  }
}

}  // namespace de_grammar_test
}  // namespace textnorm
