#include "textnorm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "textnorm/src/lib/whitespace.h"

namespace textnorm {
namespace tn_language_test {

constexpr const char* kLanguages[] = {"en", "zh", "ja", "fr", "es", "de", "hi"};

std::optional<std::string> spoken(const char* text, const char* lang) {
  const std::unique_ptr<char, decltype(&textnorm_free_string)> result(
      textnorm_tn_language(text, lang), &textnorm_free_string);
  if (!result) return std::nullopt;
  return std::string(result.get());
}

std::string withoutWhitespace(std::string_view text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size();) {
    const auto length = whitespace_length(text, i);
    if (length > 0) {
      i += length;
    } else {
      kept += text[i++];
    }
  }
  return kept;
}

TEST(TnLanguage, RefusesWhatItCannotRead) {
  const struct {
    const char* what;
    const char* text;
    const char* lang;
  } cases[] = {
      {"no text", nullptr, "en"},
      {"no language", "text", nullptr},
      {"a code in upper case", "text", "EN"},
      {"a three-letter code", "text", "eng"},
      {"a one-letter code", "text", "e"},
      {"an empty code", "text", ""},
      {"an unknown code", "text", "it"},
      {"a code that is not UTF-8", "text", "\xFF\xFE"},
      {"a lone byte that starts nothing", "a \xFF b", "en"},
      {"a character cut short", "a \xE4\xB8", "zh"},
      {"an encoded surrogate", "\xED\xA0\x80", "de"},
      {"an overlong encoding", "\xC0\xAF", "fr"},
  };
  for (const auto& [what, text, lang] : cases) EXPECT_EQ(spoken(text, lang), std::nullopt) << what;
}

TEST(TnLanguage, EveryLanguageGivesATextForEmptyAndOrdinaryInput) {
  for (const auto* lang : kLanguages) {
    EXPECT_EQ(spoken("", lang), "") << lang;
    EXPECT_EQ(spoken("x", lang), "x") << lang;
  }
}

// Text as dense as it comes, a date, a sum, a measure and a time in every sentence, read in full
// in every language.
TEST(TnLanguage, EveryLanguageReadsDenseTextSentenceBySentence) {
  const struct {
    const char* lang;
    const char* text;
    const char* expected;
  } cases[] = {
      {"en",
       "On Jan 1, 1990 we paid $3.00 for 1.1 kg of rice at 6:00. On Jun 2, 1997 "
       "we paid $40.13 for 2.5 kg of rice at 9:07. On Nov 3, 2004 we paid $77.26 "
       "for 3.9 kg of rice at 12:14. On Apr 4, 2011 we paid $114.39 for 4.4 kg "
       "of rice at 15:21. On Sep 5, 2018 we paid $151.52 for 5.8 kg of rice at "
       "18:28.",
       "On january first, nineteen ninety we paid three dollars for one point "
       "one kilograms of rice at six o'clock. On june second, nineteen ninety "
       "seven we paid forty dollars thirteen cents for two point five kilograms "
       "of rice at nine oh seven. On november third, two thousand four we paid "
       "seventy seven dollars twenty six cents for three point nine kilograms "
       "of rice at twelve fourteen. On april fourth, twenty eleven we paid one "
       "hundred fourteen dollars thirty nine cents for four point four kilograms "
       "of rice at fifteen twenty one. On september fifth, twenty eighteen we "
       "paid one hundred fifty one dollars fifty two cents for five point eight "
       "kilograms of rice at eighteen twenty eight."},
      {"zh",
       "1990年1月1日6:00，我花了¥3买了1.1kg苹果。1997年6月2日9:07，我花"
       "了¥40买了2.5kg苹果。2004年11月3日12:14，我花了¥77买了3.9kg苹果"
       "。2011年4月4日15:21，我花了¥114买了4.4kg苹果。2018年9月5日18:28，"
       "我花了¥151买了5.8kg苹果。",
       "一九九零年一月一日六点，我花了三元买了一点一千克苹果。"
       "一九九七年六月二日九点零七分，我花了四十元买了二点五千"
       "克苹果。二零零四年十一月三日十二点十四分，我花了七十七"
       "元买了三点九千克苹果。二零一一年四月四日十五点二十一分"
       "，我花了一百一十四元买了四点四千克苹果。二零一八年九月"
       "五日十八点二十八分，我花了一百五十一元买了五点八千克苹"
       "果。"},
      {"ja",
       "1990年1月1日の6:00に、¥3で1.1kgのりんごを買いました。1997年6月"
       "2日の9:07に、¥40で2.5kgのりんごを買いました。2004年11月3日の"
       "12:14に、¥77で3.9kgのりんごを買いました。2011年4月4日の15:21に"
       "、¥114で4.4kgのりんごを買いました。",
       "千九百九十年一月一日の六時に、三円で一点一キログラムの"
       "りんごを買いました。千九百九十七年六月二日の九時七分に"
       "、四十円で二点五キログラムのりんごを買いました。二千四"
       "年十一月三日の十二時十四分に、七十七円で三点九キログラ"
       "ムのりんごを買いました。二千十一年四月四日の十五時二十"
       "一分に、百十四円で四点四キログラムのりんごを買いました"
       "。"},
      {"fr",
       "Le 1 janvier 1990, à 6h00, j'ai payé 3,00 € pour 1,1 kg de pommes. "
       "Le 2 juin 1997, à 9h07, j'ai payé 40,13 € pour 2,5 kg de pommes. Le "
       "3 novembre 2004, à 12h14, j'ai payé 77,26 € pour 3,9 kg de pommes. "
       "Le 4 avril 2011, à 15h21, j'ai payé 114,39 € pour 4,4 kg de pommes.",
       "Le premier janvier mille neuf cent quatre-vingt-dix, à six heures, j'ai "
       "payé trois euros pour un virgule un kilogramme de pommes. Le deux juin "
       "mille neuf cent quatre-vingt-dix-sept, à neuf heures sept, j'ai payé "
       "quarante euros treize centimes pour deux virgule cinq kilogrammes de pommes. "
       "Le trois novembre deux mille quatre, à douze heures quatorze, j'ai payé "
       "soixante-dix-sept euros vingt-six centimes pour trois virgule neuf kilogrammes "
       "de pommes. Le quatre avril deux mille onze, à quinze heures vingt-et-un, "
       "j'ai payé cent quatorze euros trente-neuf centimes pour quatre virgule "
       "quatre kilogrammes de pommes."},
      {"es",
       "El 1 de enero de 1990 a las 6:00 pagué 3,00 € por 1,1 kg de manzanas. "
       "El 2 de junio de 1997 a las 9:07 pagué 40,13 € por 2,5 kg de manzanas. "
       "El 3 de noviembre de 2004 a las 12:14 pagué 77,26 € por 3,9 kg de manzanas. "
       "El 4 de abril de 2011 a las 15:21 pagué 114,39 € por 4,4 kg de manzanas.",
       "El uno de enero de mil novecientos noventa a las seis en punto pagué "
       "tres euros por uno coma uno kilogramos de manzanas. El dos de junio de "
       "mil novecientos noventa y siete a las nueve y siete pagué cuarenta euros "
       "con trece céntimos por dos coma cinco kilogramos de manzanas. El tres "
       "de noviembre de dos mil cuatro a las doce y catorce pagué setenta y siete "
       "euros con veintiséis céntimos por tres coma nueve kilogramos de manzanas. "
       "El cuatro de abril de dos mil once a las quince y veintiuno pagué ciento "
       "catorce euros con treinta y nueve céntimos por cuatro coma cuatro kilogramos "
       "de manzanas."},
      {"de",
       "Am 1. Januar 1990 um 6:00 Uhr zahlte ich 3,00 € für 1,1 kg Äpfel. "
       "Am 2. Juni 1997 um 9:07 Uhr zahlte ich 40,13 € für 2,5 kg Äpfel. Am "
       "3. November 2004 um 12:14 Uhr zahlte ich 77,26 € für 3,9 kg Äpfel. "
       "Am 4. April 2011 um 15:21 Uhr zahlte ich 114,39 € für 4,4 kg Äpfel.",
       "Am ersten Januar neunzehnhundertneunzig um sechs Uhr zahlte ich drei Euro "
       "für eins Komma eins Kilogramm Äpfel. Am zweiten Juni neunzehnhundertsiebenundneunzig "
       "um neun Uhr sieben zahlte ich vierzig Euro dreizehn für zwei Komma fünf "
       "Kilogramm Äpfel. Am dritten November zweitausendvier um zwölf Uhr vierzehn "
       "zahlte ich siebenundsiebzig Euro sechsundzwanzig für drei Komma neun "
       "Kilogramm Äpfel. Am vierten April zweitausendelf um fünfzehn Uhr einundzwanzig "
       "zahlte ich einhundertvierzehn Euro neununddreißig für vier Komma vier "
       "Kilogramm Äpfel."},
      {"hi",
       "1/1/1990 को 6:00 बजे मैंने 1.1 kg आलू ₹3 में "
       "खरीदे। 2/6/1997 को 9:07 बजे मैंने 2.5 "
       "kg आलू ₹40 में खरीदे। 3/11/2004 को 12:14 "
       "बजे मैंने 3.9 kg आलू ₹77 में खरीदे।",
       "एक जनवरी उन्नीस सौ नब्बे को "
       "छह बजे मैंने एक दशमलव एक किलोग्राम "
       "आलू तीन रुपये में खरीदे। दो "
       "जून उन्नीस सौ सत्तानबे को नौ "
       "बजकर सात मिनट मैंने दो दशमलव "
       "पाँच किलोग्राम आलू चालीस रुपये "
       "में खरीदे। तीन नवंबर दो हज़ार "
       "चार को बारह बजकर चौदह मिनट मैंने "
       "तीन दशमलव नौ किलोग्राम आलू "
       "सतहत्तर रुपये में खरीदे।"},
  };
  for (const auto& [lang, text, expected] : cases) EXPECT_EQ(spoken(text, lang), expected) << lang;
}

// Random text of words, digits, quotes, braces, punctuation, CJK, emoji and whitespace of
// several kinds.
std::string randomText(std::mt19937& random, std::size_t pieces) {
  static constexpr const char* kPieces[] = {
      "word", "Äpfel", "5",  "2020", "3.14",   "\"", "'",      "``",       "(",    ")", "{",
      "}",    "[",     "]",  ".",    ",",      "!",  "?",      ";",        ":",    "-", "$",
      "%",    "我",    "有", "。",   "りんご", "、", "😀",      "👍🏽", "नमस्ते", "।", "«",
      "»",    "¿",     " ",  "  ",   "\t",     "\n", "\u3000", "\u00A0"};
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  for (std::size_t i = 0; i < pieces; ++i) text += kPieces[pick(random)];
  return text;
}

std::string withoutDigits(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }),
             text.end());
  return text;
}

// Every language reads the digits (their own tests); text without them is left as it was.
TEST(TnLanguage, RandomTextWithoutDigitsComesBackUnchangedUpToWhitespaceInEveryLanguage) {
  std::mt19937 random(17);
  for (int round = 0; round < 40; ++round) {
    const auto text = withoutDigits(randomText(random, 30));
    for (const auto* lang : kLanguages) {
      const auto result = spoken(text.c_str(), lang);
      ASSERT_TRUE(result) << lang << ": " << text;
      EXPECT_EQ(withoutWhitespace(*result), withoutWhitespace(text)) << lang << ": " << text;
    }
  }
}

TEST(TnLanguage, LongTextIsNormalizedInPiecesWithoutLosingAnything) {
  std::mt19937 random(29);
  const auto sentences = withoutDigits(randomText(random, 4000));
  const auto unbroken = std::string(10000, 'a') + "我有五个苹果" + std::string(5000, 'b');
  for (const auto& text : {sentences, unbroken}) {
    // Hindi's pieces are cut like English's; English itself now reads the digits.
    for (const auto* lang : {"hi", "zh"}) {
      const auto result = spoken(text.c_str(), lang);
      ASSERT_TRUE(result) << lang;
      EXPECT_EQ(withoutWhitespace(*result), withoutWhitespace(text)) << lang;
    }
  }
}

TEST(TnLanguage, ThreadsCallEveryLanguageAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::optional<std::string>> results(14);
  for (std::size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] {
      results[t] = spoken("Hello, world (again)!", kLanguages[t % std::size(kLanguages)]);
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, "Hello, world (again)!");
}

}  // namespace tn_language_test
}  // namespace textnorm
