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
namespace fr_grammar_test {

std::optional<std::string> spokenFrench(const std::string& text) {
  const std::unique_ptr<char, decltype(&textnorm_free_string)> result(
      textnorm_tn_language(text.c_str(), "fr"), &textnorm_free_string);
  if (!result) return std::nullopt;
  return std::string(result.get());
}

// ICU's French spell-out under the rule set given.
class IcuFrench {
 public:
  explicit IcuFrench(const char* ruleSet) {
    UErrorCode status = U_ZERO_ERROR;
    format_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT,
                                                           icu::Locale::getFrance(), status);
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

TEST(FrenchGrammar, ReadsNumbersInSentences) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"J'ai 5 pommes.", "J'ai cinq pommes."},
      {"Il fait -12 dehors", "Il fait moins douze dehors"},
      {"21 ans, 71 ans, 80 ans et 81 ans",
       "vingt-et-un ans, soixante-et-onze ans, quatre-vingts ans et quatre-vingt-un ans"},
      {"200 pages et 201 pages", "deux cents pages et deux cent une pages"},
      {"1 000 000 de personnes", "un million de personnes"},
      {"1 000 000 habitants et 3\u00A0000\u00A0000 personnes",
       "un million d'habitants et trois millions de personnes"},
      {"1 500 000 habitants et 2 000 000 000 d'années",
       "un million cinq cent mille habitants et deux milliards d'années"},
      {"2 000 000 et 1 000 000 000 de fois", "deux millions et un milliard de fois"},
      {"2\u202F500\u00A0000 euros", "deux millions cinq cent mille euros"},
      {"80 000 et 1.200", "quatre-vingt mille et mille deux cents"},
      {"1000000000000000 grains", "un billiard grains"},
      {"pi vaut 3,14", "pi vaut trois virgule quatorze"},
      {"le 1er et la 1re", "le premier et la première"},
      {"le 2e, le 3ème et le 21e", "le deuxième, le troisième et le vingt-et-unième"},
      {"1/2, 1/3, 3/4 et 2/5", "un demi, un tiers, trois quarts et deux cinquièmes"},
      {"50 % et 2,5%", "cinquante pour cent et deux virgule cinq pour cent"},
      {"le 04/03/2020", "le quatre mars deux mille vingt"},
      {"le 01/05/1999", "le premier mai mille neuf cent quatre-vingt-dix-neuf"},
      {"le 2020-03-04", "le quatre mars deux mille vingt"},
      {"le 4 mars 2020", "le quatre mars deux mille vingt"},
      {"le 1er janv. et le 14 Juillet", "le premier janvier et le quatorze juillet"},
      {"à 14h30", "à quatorze heures trente"},
      {"à 14 h 05 ou 9h", "à quatorze heures cinq ou neuf heures"},
      {"à 1h, 21h ou 0h", "à une heure, vingt-et-une heures ou zéro heure"},
      {"à 14:30 ou 14:00", "à quatorze heures trente ou quatorze heures"},
      {"5 €, 1 € et 5€", "cinq euros, un euro et cinq euros"},
      {"5,50 € et 1,01 €", "cinq euros cinquante centimes et un euro un centime"},
      {"0,50 € ou 2 $", "cinquante centimes ou deux dollars"},
      {"€5 ou $1,25", "cinq euros ou un dollar vingt-cinq cents"},
      {"1 000 000 € et 1 million €", "un million d'euros et un million d'euros"},
      {"2 000 000 $ et 3 milliards $", "deux millions de dollars et trois milliards de dollars"},
      {"€1 000 000,50", "un million d'euros cinquante centimes"},
      {"1 500 000 € et €2 000 000", "un million cinq cent mille euros et deux millions d'euros"},
      {"2,5 millions € ou $1 milliard",
       "deux virgule cinq millions d'euros ou un milliard de dollars"},
      {"agent 007", "agent zéro zéro sept"},
      {"1,2,3", "un, deux virgule trois"},
      {"25:00", "vingt-cinq:zéro zéro"},
      {"Rien à lire ici.", "Rien à lire ici."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spokenFrench(text), expected) << text;
}

// A range is said with "à", never as a subtraction; a hyphenated word stays whole whatever
// else the sentence holds (the range takes a hyphen away from the sentence), and a hyphen
// between a word and a number is silent.
TEST(FrenchGrammar, ReadsRangesAndKeepsHyphenatedWordsWhole) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Le rendez-vous dure 3-5 heures.", "Le rendez-vous dure trois à cinq heures."},
      {"de 2,5–3,5 mètres", "de deux virgule cinq à trois virgule cinq mètres"},
      {"la guerre de 1914-1918",
       "la guerre de mille neuf cent quatorze à mille neuf cent dix-huit"},
      {"la COVID-19", "la COVID dix-neuf"},
      {"un arc-en-ciel et un rendez-vous", "un arc-en-ciel et un rendez-vous"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spokenFrench(text), expected) << text;
}

// A sample of 0 to 10^4 and random values below 10^12, each alone and grouped by spaces: a call
// costs milliseconds.
// Ordinary text of news, addresses, timetables and prices, each sentence with the whole reading a
// French speaker gives it.
TEST(FrenchGrammar, ReadsOrdinaryText) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Le train part à 8h15 du quai 3.", "Le train part à huit heures quinze du quai trois."},
      {"La réunion aura lieu le 4 mars 2024 à 10h30.",
       "La réunion aura lieu le quatre mars deux mille vingt-quatre à dix heures trente."},
      {"Appelez le 01 23 45 67 89 pour réserver.",
       "Appelez le zéro un, vingt-trois, quarante-cinq, soixante-sept, quatre-vingt-neuf pour "
       "réserver."},
      {"Fax : 01.23.45.67.89.",
       "Fax : zéro un, vingt-trois, quarante-cinq, soixante-sept, quatre-vingt-neuf."},
      {"Appelez le 06-12-34-56-78 ou le 06 12.34.56.78 demain.",
       "Appelez le zéro six, douze, trente-quatre, cinquante-six, soixante-dix-huit ou le zéro "
       "six, "
       "douze, trente-quatre, cinquante-six, soixante-dix-huit demain."},
      {"Mon portable : +33 6 12 34 56 78.",
       "Mon portable : plus trente-trois, six, douze, trente-quatre, cinquante-six, "
       "soixante-dix-huit."},
      {"Le musée est ouvert de 9h-17h.", "Le musée est ouvert de neuf heures à dix-sept heures."},
      {"Les enfants de 3-5 ans entrent gratuitement.",
       "Les enfants de trois à cinq ans entrent gratuitement."},
      {"Le billet coûte 12,50 €.", "Le billet coûte douze euros cinquante centimes."},
      {"L'appartement coûte 250 000 €.", "L'appartement coûte deux cent cinquante mille euros."},
      {"L'entreprise a levé 5 M€ en 2023.",
       "L'entreprise a levé cinq millions d'euros en deux mille vingt-trois."},
      {"Il y a 1 personne et 21 voitures.", "Il y a une personne et vingt-et-une voitures."},
      {"La ville compte 2 000 000 habitants.", "La ville compte deux millions d'habitants."},
      {"Demain, 30 °C à Marseille et -2 °C à Lille.",
       "Demain, trente degrés Celsius à Marseille et moins deux degrés Celsius à Lille."},
      {"J'ai acheté 2,5 kg de pommes.", "J'ai acheté deux virgule cinq kilogrammes de pommes."},
      {"La vitesse est limitée à 130 km/h.",
       "La vitesse est limitée à cent trente kilomètres par heure."},
      {"Louis XIV a régné 72 ans.", "Louis quatorze a régné soixante-douze ans."},
      {"François Ier aimait la Renaissance.", "François premier aimait la Renaissance."},
      {"Nous vivons au XXIe siècle.", "Nous vivons au vingt-et-unième siècle."},
      {"Lisez le chapitre IV avant lundi.", "Lisez le chapitre quatre avant lundi."},
      {"Écrivez-nous à contact@hotel-soleil.fr.",
       "Écrivez-nous à contact arobase hotel tiret soleil point fr."},
      {"Plus d'infos sur www.sncf.com/horaires.",
       "Plus d'infos sur w w w point sncf point com slash horaires."},
      {"Le COVID-19 a tout changé en 2020.",
       "Le COVID dix-neuf a tout changé en deux mille vingt."},
      {"L'inflation a atteint 3,5 % en 2022.",
       "L'inflation a atteint trois virgule cinq pour cent en deux mille vingt-deux."},
      {"Il habite au 21, rue de la Paix.", "Il habite au vingt-et-un, rue de la Paix."},
      {"Le dernier train part à 21h.", "Le dernier train part à vingt-et-une heures."},
      {"Il y a eu 1 mort et 21 blessés.", "Il y a eu un mort et vingt-et-un blessés."},
      {"Le PSG a gagné 3-1.", "Le PSG a gagné trois à un."},
      {"Le magasin est ouvert 24h/24.",
       "Le magasin est ouvert vingt-quatre heures sur vingt-quatre."},
      {"Les travaux dureront de 2024-2026.",
       "Les travaux dureront de deux mille vingt-quatre à deux mille vingt-six."},
      {"Le camion pèse 1 t et mesure 12 m.", "Le camion pèse une tonne et mesure douze mètres."},
      {"On attend 10-15 cm de neige.", "On attend dix à quinze centimètres de neige."},
      {"Le 1er janvier est férié.", "Le premier janvier est férié."},
      {"Le trajet dure 1 h 30.", "Le trajet dure une heure trente."},
      {"Il a gagné 1 000 000 € au loto.", "Il a gagné un million d'euros au loto."},
      {"Élisabeth II a régné 70 ans.", "Élisabeth deux a régné soixante-dix ans."},
      {"Le rendez-vous est fixé au 3 mai.", "Le rendez-vous est fixé au trois mai."},
      {"Il reste 21 jours avant l'examen.", "Il reste vingt-et-un jours avant l'examen."},
      {"Le taux est de 3,14 %.", "Le taux est de trois virgule quatorze pour cent."},
      {"La pièce mesure 3,05 m sur 2,125 m.",
       "La pièce mesure trois virgule zéro cinq mètres sur deux virgule cent vingt-cinq mètres."},
      {"Il pèse 0,5 kg, soit 0,50 kg.",
       "Il pèse zéro virgule cinq kilogramme, soit zéro virgule cinquante kilogramme."},
      {"Pi vaut environ 3,14159.", "Pi vaut environ trois virgule un quatre un cinq neuf."},
      {"Le billet coûte 15 CHF.", "Le billet coûte quinze francs suisses."},
      {"Un café coûte CHF 4,50 à Genève.",
       "Un café coûte quatre francs suisses cinquante centimes à Genève."},
      {"Il a payé 1 £ et 21 £.", "Il a payé une livre et vingt-et-une livres."},
      {"Le repas coûte ¥500 ou 120 USD.", "Le repas coûte cinq cents yens ou cent vingt dollars."},
      {"Comptez 1-2 £ par personne.", "Comptez une à deux livres par personne."},
      {"La Ve République date de 1958.",
       "La cinquième République date de mille neuf cent cinquante-huit."},
      {"Un aller-retour coûte 45 €.", "Un aller-retour coûte quarante-cinq euros."},
      {"Peut-être 2 ou 3 fois par semaine.", "Peut-être deux ou trois fois par semaine."},
      {"Le match commence à 20:45.", "Le match commence à vingt heures quarante-cinq."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spokenFrench(text), expected) << text;
}

TEST(FrenchGrammar, CardinalsAreReadAsIcuSpellsThem) {
  const IcuFrench icu("%spellout-cardinal-masculine");
  std::vector<std::int64_t> values;
  for (std::int64_t value = 0; value < 120; ++value) values.push_back(value);
  for (std::int64_t value = 120; value <= 10000; value += 37) values.push_back(value);
  std::mt19937_64 random(29);
  std::uniform_int_distribution<std::int64_t> below(0, 1'000'000'000'000);
  for (int i = 0; i < 100; ++i) values.push_back(below(random));
  for (const auto value : values) {
    const auto digits = digitsOf(value);
    EXPECT_EQ(spokenFrench("j'ai compté " + digits + " moutons"),
              "j'ai compté " + icu(value) + " moutons")
        << digits;
    EXPECT_EQ(spokenFrench("environ " + grouped(digits, " ")), "environ " + icu(value)) << digits;
  }
}

// ICU joins "et" into the ordinals of 81, 91, 101, 111, 1001 and the like
// ("quatre-vingt-et-unième", "cent-et-unième"); the grammar keeps the cardinal's words.
TEST(FrenchGrammar, OrdinalsAreReadAsIcuSpellsThem) {
  const IcuFrench icu("%spellout-ordinal-masculine");
  const struct {
    const char* icu;
    const char* grammar;
  } kJoined[] = {
      {"quatre-vingt-et-", "quatre-vingt-"}, {"cent-et-", "cent "}, {"mille-et-", "mille "}};
  for (std::int64_t value = 2; value <= 1100; value += value < 200 ? 1 : 7) {
    auto expected = icu(value);
    for (const auto& [joined, kept] : kJoined) {
      const std::string from = joined;
      for (std::size_t at; (at = expected.find(from)) != std::string::npos;) {
        expected.replace(at, from.size(), kept);
      }
    }
    EXPECT_EQ(spokenFrench("le " + digitsOf(value) + "e"), "le " + expected) << value;
  }
}

TEST(FrenchGrammar, NoDigitSurvivesAndPlainWordsStay) {
  static constexpr const char* kPieces[] = {"mot",
                                            "Äpfel",
                                            "5",
                                            "0",
                                            "2020",
                                            "3,14",
                                            "1 234",
                                            "21e",
                                            "%",
                                            "/",
                                            "-",
                                            ".",
                                            ",",
                                            "€",
                                            "h",
                                            ":",
                                            "我",
                                            " ",
                                            "  ",
                                            "\t",
                                            "km",
                                            "°C",
                                            "XXIe",
                                            "Ier",
                                            "@",
                                            "www.",
                                            "$",
                                            "M€",
                                            "01 23 45 67 89"};
  std::mt19937 random(5);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += kPieces[pick(random)];
    const auto spoken = spokenFrench(text);
    ASSERT_TRUE(spoken) << text;
    EXPECT_EQ(spoken->find_first_of("0123456789"), std::string::npos) << text << " -> " << *spoken;
  }
  for (const char* plain : {"des mots simples", "Bonjour, le monde !", "Äpfel und Birnen"}) {
    EXPECT_EQ(spokenFrench(plain), plain);
  }
}

}  // namespace fr_grammar_test
}  // namespace textnorm
