#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "textnorm.h"

namespace textnorm {
namespace es_grammar_test {

std::optional<std::string> spokenSpanish(const std::string& text) {
  const std::unique_ptr<char, decltype(&textnorm_free_string)> result(
      textnorm_tn_language(text.c_str(), "es"), &textnorm_free_string);
  if (!result) return std::nullopt;
  return std::string(result.get());
}

// ICU's Spanish spell-out, soft hyphens removed, under the rule set given.
class IcuSpanish {
 public:
  explicit IcuSpanish(const char* ruleSet) {
    UErrorCode status = U_ZERO_ERROR;
    format_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale("es"),
                                                           status);
    EXPECT_TRUE(U_SUCCESS(status));
    format_->setDefaultRuleSet(icu::UnicodeString::fromUTF8(ruleSet), status);
    EXPECT_TRUE(U_SUCCESS(status));
  }

  std::string operator()(std::int64_t value) const {
    icu::UnicodeString text;
    format_->format(static_cast<int64_t>(value), text);
    std::string utf8;
    text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x00AD)), "").toUTF8String(utf8);
    return utf8;
  }

 private:
  std::unique_ptr<icu::RuleBasedNumberFormat> format_;
};

std::string digitsOf(std::int64_t value) {
  char buffer[24];
  const auto end = std::to_chars(std::begin(buffer), std::end(buffer), value).ptr;
  return std::string(buffer, end);
}

std::string grouped(const std::string& digits, const std::string& separator) {
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += separator;
    text += digits[i];
  }
  return text;
}

TEST(SpanishGrammar, ReadsNumbersInSentences) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Tengo 5 manzanas.", "Tengo cinco manzanas."},
      {"Hace -12 grados", "Hace menos doce grados"},
      {"1, 16, 21 y 31", "uno, dieciséis, veintiuno y treinta y uno"},
      {"100, 101, 115 y 500", "cien, ciento uno, ciento quince y quinientos"},
      {"21.000 y 101.000", "veintiún mil y ciento un mil"},
      {"1.000.000 y 2.000.000", "un millón y dos millones"},
      {"1000000000 y 1001000000", "mil millones y mil un millones"},
      {"1.000.000.000.000", "un billón"},
      {"pi es 3,14", "pi es tres coma uno cuatro"},
      {"el 1.º, la 1.ª y el 2º", "el primero, la primera y el segundo"},
      {"el 1.er y el 3er piso", "el primer y el tercer piso"},
      {"el 21.º y la 21.ª", "el vigésimo primero y la vigésima primera"},
      {"1/2, 1/3, 3/4 y 2/10", "un medio, un tercio, tres cuartos y dos décimos"},
      {"5/12", "cinco sobre doce"},
      {"50 % y 2,5%", "cincuenta por ciento y dos coma cinco por ciento"},
      {"el 04/03/2020", "el cuatro de marzo de dos mil veinte"},
      {"el 2020-03-04", "el cuatro de marzo de dos mil veinte"},
      {"el 4 de marzo de 2020", "el cuatro de marzo de dos mil veinte"},
      {"el 1 de ene.", "el uno de enero"},
      {"a las 14:30 o 1:05", "a las catorce y treinta o una y cinco"},
      {"a las 21:00", "a las veintiuna en punto"},
      {"5 €, 1 € y 21 €", "cinco euros, un euro y veintiún euros"},
      {"5,50 € y 1,01 €", "cinco euros con cincuenta céntimos y un euro con un céntimo"},
      {"0,50 € o $2", "cincuenta céntimos o dos dólares"},
      {"1.000.000 € y 2.000.000 €", "un millón de euros y dos millones de euros"},
      {"1.500.000 €", "un millón quinientos mil euros"},
      {"1.000.000,50 €", "un millón de euros con cincuenta céntimos"},
      {"1.000.000.000 $", "mil millones de dólares"},
      {"$5m y $1m", "cinco millones de dólares y un millón de dólares"},
      {"$2,5m y 3M€", "dos coma cinco millones de dólares y tres millones de euros"},
      {"$1bn y $2bn", "mil millones de dólares y dos mil millones de dólares"},
      {"21 personas", "veintiuna personas"},
      {"1 vez y 1 persona", "una vez y una persona"},
      {"101 páginas y 200 casas", "ciento una páginas y doscientas casas"},
      {"1.000.000 personas", "un millón de personas"},
      {"21.000 personas", "veintiún mil personas"},
      {"a las 14:30 UTC", "a las catorce y treinta u te ce"},
      {"a las 9:00 CET", "a las nueve en punto ce e te"},
      {"agente 007", "agente cero cero siete"},
      {"25:00", "veinticinco:cero cero"},
      {"Nada que leer aquí.", "Nada que leer aquí."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spokenSpanish(text), expected) << text;
}

// Ordinary text of news, addresses, timetables and prices, each sentence with the whole reading a
// Spanish speaker gives it.
TEST(SpanishGrammar, ReadsOrdinaryText) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"El tren sale a las 8:15 del andén 3.", "El tren sale a las ocho y quince del andén tres."},
      {"La reunión es el 4 de marzo de 2024 a las 10:30.",
       "La reunión es el cuatro de marzo de dos mil veinticuatro a las diez y treinta."},
      {"Llame al 912 345 678 para reservar.",
       "Llame al nueve uno dos, tres cuatro cinco, seis siete ocho para reservar."},
      {"Mi móvil es el +34 612 34 56 78.",
       "Mi móvil es el más tres cuatro, seis uno dos, tres cuatro, cinco seis, siete ocho."},
      {"El museo abre de 10:00-18:00.", "El museo abre de diez a dieciocho."},
      {"Los niños de 3-5 años entran gratis.", "Los niños de tres a cinco años entran gratis."},
      {"La entrada cuesta 12,50 €.", "La entrada cuesta doce euros con cincuenta céntimos."},
      {"El piso cuesta 250.000 €.", "El piso cuesta doscientos cincuenta mil euros."},
      {"La empresa ganó $5 millones en 2023.",
       "La empresa ganó cinco millones de dólares en dos mil veintitrés."},
      {"El presupuesto es de 1.500.000 €.", "El presupuesto es de un millón quinientos mil euros."},
      {"Hace 1 año que vivo aquí.", "Hace un año que vivo aquí."},
      {"Compré 21 libros y 1 película.", "Compré veintiún libros y una película."},
      {"La ciudad tiene 3.200.000 habitantes.",
       "La ciudad tiene tres millones doscientos mil habitantes."},
      {"Mañana habrá 30 °C en Sevilla y -2 °C en Burgos.",
       "Mañana habrá treinta grados Celsius en Sevilla y menos dos grados Celsius en Burgos."},
      {"Compré 2,5 kg de patatas.", "Compré dos coma cinco kilogramos de patatas."},
      {"El límite es 120 km/h.", "El límite es ciento veinte kilómetros por hora."},
      {"Felipe VI visitó Toledo.", "Felipe sexto visitó Toledo."},
      {"Carlos III de España", "Carlos tercero de España"},
      {"Vivimos en el siglo XXI.", "Vivimos en el siglo veintiuno."},
      {"Lea el capítulo IV antes del lunes.", "Lea el capítulo cuatro antes del lunes."},
      {"Escríbanos a info@hotel-sol.es.", "Escríbanos a info arroba hotel guion sol punto es."},
      {"Más información en www.renfe.com/horarios.",
       "Más información en w w w punto renfe punto com barra horarios."},
      {"La música de los 80s vuelve.", "La música de los ochenta vuelve."},
      {"El COVID-19 cambió todo en 2020.", "El COVID diecinueve cambió todo en dos mil veinte."},
      {"La inflación subió un 3,5 % en 2022.",
       "La inflación subió un tres coma cinco por ciento en dos mil veintidós."},
      {"Vive en la calle Mayor 21, 3.º B.", "Vive en la calle Mayor veintiuno, tercero B."},
      {"El último tren sale a las 21:00.", "El último tren sale a las veintiuna en punto."},
      {"Hubo 1 muerto y 21 heridos.", "Hubo un muerto y veintiún heridos."},
      {"El Real Madrid ganó 3-1.", "El Real Madrid ganó tres a uno."},
      {"La tienda abre 24/7.", "La tienda abre veinticuatro siete."},
      {"Las obras duran de 2024-2026.",
       "Las obras duran de dos mil veinticuatro a dos mil veintiséis."},
      {"Pesa 1 t y mide 3 m.", "Pesa una tonelada y mide tres metros."},
      {"Se esperan 10-15 cm de nieve.", "Se esperan diez a quince centímetros de nieve."},
      {"El 1 de enero es festivo.", "El uno de enero es festivo."},
      {"Tardó 1 h y 15 min.", "Tardó una hora y quince minutos."},
      {"Ganó 1.000.000 € en la lotería.", "Ganó un millón de euros en la lotería."},
      {"Isabel II reinó 70 años.", "Isabel segunda reinó setenta años."},
      {"El 1 y el 2 son números.", "El uno y el dos son números."},
      {"Quedan 21 días para el examen.", "Quedan veintiún días para el examen."},
      {"Un e-mail con 3 fotos.", "Un e-mail con tres fotos."},
      {"Vivo en el 1º piso.", "Vivo en el primer piso."},
      {"La oficina está en el 3.º piso.", "La oficina está en el tercer piso."},
      {"Subimos al 2º piso.", "Subimos al segundo piso."},
      {"La tienda está en la 1ª planta.", "La tienda está en la primera planta."},
      {"Llegó 1º a la meta.", "Llegó primero a la meta."},
      {"Ganó el 1º premio en el 23º aniversario.",
       "Ganó el primer premio en el vigésimo tercer aniversario."},
      {"El billete cuesta 15 CHF o 20 USD.",
       "El billete cuesta quince francos suizos o veinte dólares."},
      {"Pagó 1 £, 21 £ y 5,50 £.",
       "Pagó una libra, veintiuna libras y cinco libras con cincuenta peniques."},
      {"Un ramen cuesta ¥500 en Tokio.", "Un ramen cuesta quinientos yenes en Tokio."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spokenSpanish(text), expected) << text;
}

// A sample of 0 to 10^4 and random values below 10^12, each alone and grouped by spaces: a call
// costs milliseconds.
TEST(SpanishGrammar, CardinalsAreReadAsIcuSpellsThem) {
  const IcuSpanish icu("%spellout-numbering");
  std::vector<std::int64_t> values;
  for (std::int64_t value = 0; value < 120; ++value) values.push_back(value);
  for (std::int64_t value = 120; value <= 10000; value += 37) values.push_back(value);
  std::mt19937_64 random(29);
  std::uniform_int_distribution<std::int64_t> below(0, 1'000'000'000'000);
  for (int i = 0; i < 100; ++i) values.push_back(below(random));
  for (const auto value : values) {
    const auto digits = digitsOf(value);
    EXPECT_EQ(spokenSpanish("he contado " + digits + " ovejas"),
              "he contado " + icu(value) + " ovejas")
        << digits;
    EXPECT_EQ(spokenSpanish("unos " + grouped(digits, ".")), "unos " + icu(value)) << digits;
  }
}

// Before a feminine noun, the feminine spell-out; "de" after millón and billón.
TEST(SpanishGrammar, CountsOfFeminineNounsAreReadAsIcuSpellsThem) {
  const IcuSpanish icu("%spellout-cardinal-feminine");
  std::vector<std::int64_t> values;
  for (std::int64_t value = 2; value < 120; ++value) values.push_back(value);
  for (std::int64_t value = 120; value <= 10000; value += 97) values.push_back(value);
  std::mt19937_64 random(31);
  std::uniform_int_distribution<std::int64_t> below(2, 1'000'000'000'000);
  for (int i = 0; i < 50; ++i) values.push_back(below(random));
  for (const std::int64_t value : {1'000'000LL, 21'000'000LL, 201'000'000LL, 2'000'000'000'000LL}) {
    values.push_back(value);
  }
  for (const auto value : values) {
    const auto words = icu(value);
    const auto endsWith = [&](const std::string& suffix) {
      return words.size() >= suffix.size() &&
             words.compare(words.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    const bool millions =
        endsWith("millón") || endsWith("millones") || endsWith("billón") || endsWith("billones");
    EXPECT_EQ(spokenSpanish("unas " + grouped(digitsOf(value), ".") + " personas"),
              "unas " + words + (millions ? " de" : "") + " personas")
        << value;
  }
}

TEST(SpanishGrammar, OrdinalsAreReadAsIcuSpellsThem) {
  const IcuSpanish icu("%spellout-ordinal-masculine");
  for (std::int64_t value = 1; value <= 999; ++value) {
    auto expected = icu(value);
    // ICU's 800th is "octingésimo"; the grammar says the longer "octingentésimo".
    if (const auto at = expected.find("octingésimo"); at != std::string::npos) {
      expected.replace(at, std::string("octingésimo").size(), "octingentésimo");
    }
    EXPECT_EQ(spokenSpanish("el " + digitsOf(value) + ".º"), "el " + expected) << value;
  }
}

TEST(SpanishGrammar, NoDigitSurvivesAndPlainWordsStay) {
  static constexpr const char* kPieces[] = {
      "palabra", "Äpfel", "5", "0",    "2020", "3,14", "1.234", "21.º", "%",  "/",
      "-",       ".",     ",", "€",    "º",    ":",    "我",    " ",    "  ", "\t",
      "km",      "°C",    "h", "años", "XIV",  "@",    "www.",  "$",    "s"};
  std::mt19937 random(5);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += kPieces[pick(random)];
    const auto spoken = spokenSpanish(text);
    ASSERT_TRUE(spoken) << text;
    EXPECT_EQ(spoken->find_first_of("0123456789"), std::string::npos) << text << " -> " << *spoken;
  }
  for (const char* plain : {"palabras simples", "¡Hola, mundo!", "Äpfel und Birnen"}) {
    EXPECT_EQ(spokenSpanish(plain), plain);
  }
}

}  // namespace es_grammar_test
}  // namespace textnorm
