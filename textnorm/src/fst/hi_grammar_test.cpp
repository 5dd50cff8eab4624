#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "textnorm/src/fst/testing/icu_spellout.h"

namespace textnorm {
namespace hi_grammar_test {

using testing::decimalDigits;
using testing::grouped;

std::optional<std::string> spoken(const std::string& text) { return testing::spokenIn(text, "hi"); }

TEST(HindiGrammar, ReadsNumbersInSentences) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"मेरे पास 5 सेब हैं।", "मेरे पास पाँच सेब हैं।"},
      {"मेरे पास ५ सेब हैं।", "मेरे पास पाँच सेब हैं।"},
      {"तापमान -3 है", "तापमान ऋण तीन है"},
      {"100", "एक सौ"},
      {"101", "एक सौ एक"},
      {"1,234", "एक हज़ार दो सौ चौंतीस"},
      {"1,00,000 लोग", "एक लाख लोग"},
      {"12,34,56,789", "बारह करोड़ चौंतीस लाख छप्पन हज़ार सात सौ नवासी"},
      {"१२३४५६७८९", "बारह करोड़ चौंतीस लाख छप्पन हज़ार सात सौ नवासी"},
      {"100000000000", "एक खरब"},
      {"10000000000000", "एक सौ खरब"},
      {"1000000000000000", "दस हज़ार खरब"},
      {"3.14", "तीन दशमलव एक चार"},
      {"50% छूट", "पचास प्रतिशत छूट"},
      {"₹500", "पाँच सौ रुपये"},
      {"₹ 5", "पाँच रुपये"},
      {"$3", "तीन डॉलर"},
      {"₹1", "एक रुपया"},
      {"₹5.50", "पाँच रुपये पचास पैसे"},
      {"₹0.50", "पचास पैसे"},
      {"₹1.01", "एक रुपया एक पैसा"},
      {"₹0", "शून्य रुपये"},
      {"₹1,00,000.75", "एक लाख रुपये पचहत्तर पैसे"},
      {"$2.5", "दो दशमलव पाँच डॉलर"},
      {"£3.05", "तीन पाउंड पाँच पेंस"},
      {"3/4", "तीन बटा चार"},
      {"1/2 कप", "एक बटा दो कप"},
      {"24/7", "चौबीसों घंटे"},
      {"24/5", "चौबीस बटा पाँच"},
      {"2020-03-04", "चार मार्च दो हज़ार बीस"},
      {"२०२०-०३-०४ को", "चार मार्च दो हज़ार बीस को"},
      {"4/3/2020", "चार मार्च दो हज़ार बीस"},
      {"०४-०३-२०२०", "चार मार्च दो हज़ार बीस"},
      {"3:30", "तीन बजकर तीस मिनट"},
      {"7:00", "सात बजे"},
      {"007", "शून्य शून्य सात"},
      {"(5)", "(पाँच)"},
      {"कोई अंक नहीं।", "कोई अंक नहीं।"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spoken(text), expected) << text;
}

std::string devanagariDigits(const std::string& digits) {
  std::string result;
  for (const char digit : digits) {
    result += std::string{'\xE0', '\xA5', static_cast<char>(0xA6 + (digit - '0'))};
  }
  return result;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// ICU spells three numbers in other common forms than the word list (the README's choices).
std::string withReadmeChoices(const std::string& text) {
  return replaced(replaced(replaced(text, "पन्द्रह", "पंद्रह"), "तिरेसठ", "तिरसठ"), "उनासी", "उन्यासी");
}

// Ordinary text of news, addresses, timetables and prices, each sentence with the whole reading a
// Hindi speaker gives it.
TEST(HindiGrammar, ReadsOrdinaryText) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"ट्रेन 8:15 बजे प्लेटफ़ॉर्म 3 से चलेगी।", "ट्रेन आठ बजकर पंद्रह मिनट प्लेटफ़ॉर्म तीन से चलेगी।"},
      {"बैठक 4/3/2024 को 10:30 बजे है।", "बैठक चार मार्च दो हज़ार चौबीस को दस बजकर तीस मिनट है।"},
      {"आरक्षण के लिए 98765 43210 पर कॉल करें।",
       "आरक्षण के लिए नौ आठ सात छह पाँच, चार तीन दो एक शून्य पर कॉल करें।"},
      {"मेरा नंबर +91 98765 43210 है।", "मेरा नंबर प्लस नौ एक, नौ आठ सात छह पाँच, चार तीन दो एक शून्य है।"},
      {"संग्रहालय 10:00-18:00 खुला रहता है।", "संग्रहालय दस बजे से अठारह बजे खुला रहता है।"},
      {"3-5 साल के बच्चों का प्रवेश मुफ़्त है।", "तीन से पाँच साल के बच्चों का प्रवेश मुफ़्त है।"},
      {"टिकट की कीमत ₹250 है।", "टिकट की कीमत दो सौ पचास रुपये है।"},
      {"फ्लैट की कीमत ₹45,00,000 है।", "फ्लैट की कीमत पैंतालीस लाख रुपये है।"},
      {"कंपनी ने ₹5 करोड़ कमाए।", "कंपनी ने पाँच करोड़ रुपये कमाए।"},
      {"दिल्ली में आज 45°C तापमान रहा।", "दिल्ली में आज पैंतालीस डिग्री सेल्सियस तापमान रहा।"},
      {"शिमला में तापमान -2 °C रहा।", "शिमला में तापमान माइनस दो डिग्री सेल्सियस रहा।"},
      {"मैंने 2.5 kg आलू खरीदे।", "मैंने दो दशमलव पाँच किलोग्राम आलू खरीदे।"},
      {"गति सीमा 120 km/h है।", "गति सीमा एक सौ बीस किलोमीटर प्रति घंटा है।"},
      {"भारत सन 1947 में आज़ाद हुआ।", "भारत सन उन्नीस सौ सैंतालीस में आज़ाद हुआ।"},
      {"1990 में उसका जन्म हुआ।", "उन्नीस सौ नब्बे में उसका जन्म हुआ।"},
      {"हमें info@hotel.in पर लिखें।", "हमें info एट द रेट hotel डॉट in पर लिखें।"},
      {"अधिक जानकारी www.irctc.co.in पर है।", "अधिक जानकारी w w w डॉट irctc डॉट co डॉट in पर है।"},
      {"कोविड-19 ने 2020 में सब बदल दिया।", "कोविड उन्नीस ने दो हज़ार बीस में सब बदल दिया।"},
      {"महँगाई 3.5% बढ़ी।", "महँगाई तीन दशमलव पाँच प्रतिशत बढ़ी।"},
      {"वह मकान नंबर 21 में रहता है।", "वह मकान नंबर इक्कीस में रहता है।"},
      {"आख़िरी ट्रेन 21:00 बजे है।", "आख़िरी ट्रेन इक्कीस बजे है।"},
      {"बाज़ार सुबह 9:00-11:00 तक भरा रहता है।", "बाज़ार सुबह नौ बजे से ग्यारह बजे तक भरा रहता है।"},
      {"दुकान 24/7 खुली है।", "दुकान चौबीसों घंटे खुली है।"},
      {"काम 2024-2026 तक चलेगा।", "काम दो हज़ार चौबीस से दो हज़ार छब्बीस तक चलेगा।"},
      {"ट्रक का वज़न 12 टन है।", "ट्रक का वज़न बारह टन है।"},
      {"कल 10-15 cm बर्फ़ गिरेगी।", "कल दस से पंद्रह सेंटीमीटर बर्फ़ गिरेगी।"},
      {"यात्रा में 1 घंटा लगता है।", "यात्रा में एक घंटा लगता है।"},
      {"उसने ₹1,00,000 जीते।", "उसने एक लाख रुपये जीते।"},
      {"शहर की आबादी 15 लाख है।", "शहर की आबादी पंद्रह लाख है।"},
      {"किताब का मूल्य ₹99.50 है।", "किताब का मूल्य निन्यानबे रुपये पचास पैसे है।"},
      {"दूरी 5 km है।", "दूरी पाँच किलोमीटर है।"},
      {"बैठक 7:00 बजे होगी।", "बैठक सात बजे होगी।"},
      {"उसकी उम्र 25 साल है।", "उसकी उम्र पच्चीस साल है।"},
      {"जॉर्ज V भारत आए थे।", "जॉर्ज पंचम भारत आए थे।"},
      {"महारानी एलिज़ाबेथ II का निधन 2022 में हुआ।",
       "महारानी एलिज़ाबेथ द्वितीय का निधन दो हज़ार बाईस में हुआ।"},
      {"अध्याय IV पढ़िए।", "अध्याय चार पढ़िए।"},
      {"विश्व युद्ध II 1945 में समाप्त हुआ।", "द्वितीय विश्व युद्ध उन्नीस सौ पैंतालीस में समाप्त हुआ।"},
      {"लुई XIV फ़्रांस का राजा था।", "लुई चौदहवाँ फ़्रांस का राजा था।"},
      {"कक्षा XII की परीक्षा।", "कक्षा बारह की परीक्षा।"},
      {"पोप जॉन पॉल II रोम में रहे।", "पोप जॉन पॉल द्वितीय रोम में रहे।"},
      {"चार्ल्स I का सिर काटा गया।", "चार्ल्स प्रथम का सिर काटा गया।"},
      {"विश्व युद्ध I 1918 में समाप्त हुआ।", "प्रथम विश्व युद्ध उन्नीस सौ अठारह में समाप्त हुआ।"},
      {"भाग I पढ़ें।", "भाग एक पढ़ें।"},
      {"उसने कहा कि I love you।", "उसने कहा कि I love you।"},
      {"मॉडल X नया है।", "मॉडल X नया है।"},
      {"मैल्कम X की किताब।", "मैल्कम X की किताब।"},
      {"टिकट ¥500 का है।", "टिकट पाँच सौ येन का है।"},
      {"कीमत CHF 20 है।", "कीमत बीस स्विस फ़्रैंक है।"},
      {"बिल USD 15 या INR 250 का है।", "बिल पंद्रह डॉलर या दो सौ पचास रुपये का है।"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spoken(text), expected) << text;
}

TEST(HindiGrammar, CardinalsAreReadAsIcuSpellsThem) {
  const testing::IcuSpellout icu("hi", "%spellout-cardinal");
  std::vector<std::int64_t> values;
  for (std::int64_t value = 0; value < 120; ++value) values.push_back(value);
  for (std::int64_t value = 120; value <= 10000; value += 13) values.push_back(value);
  std::mt19937_64 random(43);
  std::uniform_int_distribution<std::int64_t> below(0, 999'999'999'999);
  for (int i = 0; i < 200; ++i) values.push_back(below(random));
  for (const auto value : values) {
    const auto digits = decimalDigits(value);
    const auto words = withReadmeChoices(icu(value));
    EXPECT_EQ(spoken("मैंने " + digits + " भेड़ें गिनीं"), "मैंने " + words + " भेड़ें गिनीं") << digits;
    EXPECT_EQ(spoken("लगभग " + devanagariDigits(digits)), "लगभग " + words) << digits;
    EXPECT_EQ(spoken("लगभग " + grouped(digits, ",")), "लगभग " + words) << digits;
  }
}

TEST(HindiGrammar, NoDigitOfEitherScriptSurvivesAndPlainWordsStay) {
  static constexpr const char* kPieces[] = {
      "शब्द", "5",  "0",   "२०२०", "3.14", "1,234", "१",    "%",          "/",  "-",
      ":",   "₹",  "।",   ".",    ",",    "(",     ")",    " ",          "  ", "\t",
      "km",  "°C", "सन ", " में",   "@",    "www.",  "करोड़", "98765 43210"};
  std::mt19937 random(19);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  for (int round = 0; round < 150; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += kPieces[pick(random)];
    const auto result = spoken(text);
    ASSERT_TRUE(result) << text;
    EXPECT_EQ(result->find_first_of("0123456789"), std::string::npos) << text << " -> " << *result;
    for (int digit = 0; digit <= 9; ++digit) {
      EXPECT_EQ(result->find(devanagariDigits(std::string(1, static_cast<char>('0' + digit)))),
                std::string::npos)
          << text << " -> " << *result;
    }
  }
  for (const char* plain : {"नमस्ते दुनिया", "यह एक वाक्य है।", "नमस्ते (दुनिया)"}) {
    EXPECT_EQ(spoken(plain), plain);
  }
}

}  // namespace hi_grammar_test
}  // namespace textnorm
