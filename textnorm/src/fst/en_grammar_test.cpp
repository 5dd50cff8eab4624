#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "textnorm.h"
#include "textnorm/src/lib/whitespace.h"

namespace textnorm {
namespace en_grammar_test {

std::optional<std::string> spokenEnglish(const std::string& text) {
  const std::unique_ptr<char, decltype(&textnorm_free_string)> result(
      textnorm_tn_language(text.c_str(), "en"), &textnorm_free_string);
  if (!result) return std::nullopt;
  return std::string(result.get());
}

// ICU's American English cardinal spell-out, hyphens as spaces.
class IcuCardinal {
 public:
  IcuCardinal() {
    UErrorCode status = U_ZERO_ERROR;
    format_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT,
                                                           icu::Locale::getUS(), status);
    EXPECT_TRUE(U_SUCCESS(status));
    format_->setDefaultRuleSet(icu::UnicodeString::fromUTF8("%spellout-cardinal"), status);
    EXPECT_TRUE(U_SUCCESS(status));
  }

  std::string operator()(std::int64_t value) const {
    icu::UnicodeString text;
    format_->format(static_cast<int64_t>(value), text);
    std::string utf8;
    text.findAndReplace("-", " ").toUTF8String(utf8);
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

std::string withGroupCommas(const std::string& digits) {
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

TEST(EnglishGrammar, ReadsNumbersInSentences) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"I have 5 apples.", "I have five apples."},
      {"It is -12 outside", "It is minus twelve outside"},
      {"1,234,567 people",
       "one million two hundred thirty four thousand five hundred sixty seven "
       "people"},
      {"1000000000000000 grains", "one quadrillion grains"},
      {"pi is 3.14", "pi is three point one four"},
      {"about .5 of it", "about point five of it"},
      {"the 21st century", "the twenty first century"},
      {"the 12th, 3rd and 100th", "the twelfth, third and one hundredth"},
      {"50% off, 2.5% tax", "fifty percent off, two point five percent tax"},
      {"add 1/2 cup and 3/4 of 5/8", "add one half cup and three quarters of five eighths"},
      {"pages 5-10", "pages five to ten"},
      {"agent 007", "agent zero zero seven"},
      {"route66", "route sixty six"},
      {"the 21th", "the twenty one th"},
      {"Nothing to read here.", "Nothing to read here."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spokenEnglish(text), expected) << text;
}

// Ordinary text of news, addresses, schedules and prices, each with its reading as a speaker of
// American English says it, worked out by hand (numbers without "and"; month names and the
// halves of the day written as the rule classes write them).
TEST(EnglishGrammar, ReadsOrdinaryTextAsItIsSaid) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"The meeting is on March 4, 2020 at 3:30 pm.",
       "The meeting is on march fourth, twenty twenty at three thirty PM."},
      {"Call us at 555-123-4567 or (555) 987-6543.",
       "Call us at five five five, one two three, four five six seven or five five five, nine "
       "eight seven, six five four three."},
      {"Her number is 555-0123.", "Her number is five five five, zero one two three."},
      {"Call +44 20 7946 0958 from abroad.",
       "Call plus four four, two zero, seven nine four six, zero nine five eight from abroad."},
      {"COVID-19 cases rose by 12% in 2021.",
       "COVID nineteen cases rose by twelve percent in twenty twenty one."},
      {"The company earned $5 million in the 1990s.",
       "The company earned five million dollars in the nineteen nineties."},
      {"The project cost £1.2bn.", "The project cost one point two billion pounds."},
      {"Net income fell 0.5% to $2.3 billion.",
       "Net income fell zero point five percent to two point three billion dollars."},
      {"Shares rose 3.5% to $142.50 on Tuesday.",
       "Shares rose three point five percent to one hundred forty two dollars fifty cents on "
       "Tuesday."},
      {"Rent is $1,200 per month.", "Rent is one thousand two hundred dollars per month."},
      {"Tickets cost €25 each, or €40 for two.",
       "Tickets cost twenty five euros each, or forty euros for two."},
      {"The bag weighs 5 kg.", "The bag weighs five kilograms."},
      {"Add 1 kg of salt and 2.5 l of water.",
       "Add one kilogram of salt and two point five liters of water."},
      {"The speed limit is 65 mph.", "The speed limit is sixty five miles per hour."},
      {"The file is 2.5 GB.", "The file is two point five gigabytes."},
      {"She ran a 5-km race on Sunday.", "She ran a five kilometer race on Sunday."},
      {"The center is 6'1\" and his brother 5\u203210\u2033.",
       "The center is six feet one inch and his brother five feet ten inches."},
      {"The door is 6 ft 8 in high.", "The door is six feet eight inches high."},
      {"Temperatures fell to -5 °C overnight.",
       "Temperatures fell to minus five degrees Celsius overnight."},
      {"It was 98.6°F at noon.", "It was ninety eight point six degrees Fahrenheit at noon."},
      {"Open 24/7, except on Dec. 25.", "Open twenty four seven, except on december twenty fifth."},
      {"The store is open from 9am-5pm daily.", "The store is open from nine AM to five PM daily."},
      {"The train leaves at 10:05 and arrives at 11:45.",
       "The train leaves at ten oh five and arrives at eleven forty five."},
      {"Doors open at 7:00 pm; the show starts at 8.",
       "Doors open at seven PM; the show starts at eight."},
      {"Wait 10-15 minutes.", "Wait ten to fifteen minutes."},
      {"Pages 10-15 cover the 2019-2020 season.",
       "Pages ten to fifteen cover the twenty nineteen to twenty twenty season."},
      {"The 3rd quarter ended on 2021-09-30.",
       "The third quarter ended on september thirtieth twenty twenty one."},
      {"World War II ended in 1945.", "World War two ended in nineteen forty five."},
      {"Louis XIV ruled France for 72 years.",
       "Louis the fourteenth ruled France for seventy two years."},
      {"Henry VIII had six wives.", "Henry the eighth had six wives."},
      {"Read Chapter IV before Friday.", "Read Chapter four before Friday."},
      {"Super Bowl LVII was played in 2023.",
       "Super Bowl fifty seven was played in twenty twenty three."},
      {"In 2020 we grew.", "In twenty twenty we grew."},
      {"We sold 500 in 2020.", "We sold five hundred in twenty twenty."},
      {"From 2010 to 2015, prices doubled.", "From twenty ten to twenty fifteen, prices doubled."},
      {"The 2020 election drew 158 million voters.",
       "The twenty twenty election drew one hundred fifty eight million voters."},
      {"The 1st, 2nd and 3rd places went to teams from the '90s.",
       "The first, second and third places went to teams from the nineties."},
      {"Apollo 11 landed on July 20, 1969.",
       "Apollo eleven landed on july twentieth, nineteen sixty nine."},
      {"A well-known author was born in 1899.",
       "A well-known author was born in eighteen ninety nine."},
      {"Email john@example.com for details.", "Email john at example dot com for details."},
      {"Visit www.example.org/jobs today.", "Visit w w w dot example dot org slash jobs today."},
      {"He lives at 221 Baker Street.", "He lives at two twenty one Baker Street."},
      {"The office is at 1600 Pennsylvania Avenue.",
       "The office is at sixteen hundred Pennsylvania Avenue."},
      {"Send it to 305 Main St today.", "Send it to three oh five Main Street today."},
      {"Mix 1/2 cup of flour with 2 eggs.", "Mix one half cup of flour with two eggs."},
      {"The song hit #1 and stayed at No. 1 for 3 weeks.",
       "The song hit number one and stayed at number one for three weeks."},
      {"Critics rated it 4.5/5, and 3/5 of readers agreed.",
       "Critics rated it four point five out of five, and three fifths of readers agreed."},
      {"In an emergency, call 911.", "In an emergency, call nine one one."},
      {"It is a 50-50 chance.", "It is a fifty fifty chance."},
      {"Every child knows that 2 + 2 = 4 and 6 \u00D7 7 = 42.",
       "Every child knows that two plus two equals four and six times seven equals forty two."},
      {"If 10 - 3 = 7, then 7 + 3 = 10.",
       "If ten minus three equals seven, then seven plus three equals ten."},
      {"The film is rated 18+ and ran 10 - 15 minutes over.",
       "The film is rated eighteen plus and ran ten to fifteen minutes over."},
      {"Prices rose 5 - 10% from 1990 - 1995.",
       "Prices rose five to ten percent from nineteen ninety to nineteen ninety five."},
      {"Sales fell in March 2020 and rose 0.3 pct in Q3 2021.",
       "Sales fell in March twenty twenty and rose zero point three percent in Q three twenty "
       "twenty one."},
      {"Founded 1998, the firm beat its FY2024 goal.",
       "Founded nineteen ninety eight, the firm beat its F Y twenty twenty four goal."},
      {"Write to 350 Fifth Avenue, New York, NY 10118.",
       "Write to three fifty Fifth Avenue, New York, NY one zero one one eight."},
      {"Soldiers march 10 miles a day, and may rest on May 2.",
       "Soldiers march ten miles a day, and may rest on may second."},
      {"The polls close at 8 p.m.", "The polls close at eight PM."},
      {"Open until 6 p.m. on Dec. 24.", "Open until six PM on december twenty fourth."},
      {"Sales were up +3.5% on the year.",
       "Sales were up plus three point five percent on the year."},
      {"The 7 a.m. train was late.", "The seven AM train was late."},
      {"She flew a Boeing 747 and an Airbus A380.",
       "She flew a Boeing seven forty seven and an Airbus A three eighty."},
      {"Take flight UA 123 or Flight 1549 at 9:05.",
       "Take flight U A one twenty three or Flight fifteen forty nine at nine oh five."},
      {"Flight 707 leaves from gate 12.", "Flight seven oh seven leaves from gate twelve."},
      {"The new chip is 3x faster and 1.5x cheaper.",
       "The new chip is three times faster and one point five times cheaper."},
      {"Cut a 2x4 into 3 pieces.", "Cut a two by four into three pieces."},
      {"They built a 2 m wall around an 8 km track.",
       "They built a two meter wall around an eight kilometer track."},
      {"The wall is 2 m high; she ran a 5 km in June.",
       "The wall is two meters high; she ran a five kilometers in June."},
      {"A bowl of ramen costs \u00A5500 in Tokyo.",
       "A bowl of ramen costs five hundred yen in Tokyo."},
      {"The fare is CHF 15 or \u20A91000.",
       "The fare is fifteen swiss francs or one thousand won."},
      {"Pay USD 5.50, EUR 1 or GBP 20.",
       "Pay five dollars fifty cents, one euro or twenty pounds."},
      {"Rooms cost \u00A55000-8000 a night.",
       "Rooms cost five thousand to eight thousand yen a night."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spokenEnglish(text), expected) << text;
}

TEST(EnglishGrammar, ReadsMoneyTimesAndDates) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"It costs $5.", "It costs five dollars."},
      {"only $1", "only one dollar"},
      {"$1.50 each", "one dollar fifty cents each"},
      {"$2.01 or $0.01", "two dollars one cent or one cent"},
      {"$0.99 and $.5", "ninety nine cents and fifty cents"},
      {"$1,234.56", "one thousand two hundred thirty four dollars fifty six cents"},
      {"$0 or $0.00", "zero dollars or zero dollars"},
      {"$3.14159", "three point one four one five nine dollars"},
      {"€2.5 and €1", "two euros fifty cents and one euro"},
      {"£0.50, £0.01 and £3", "fifty pence, one penny and three pounds"},
      {"€1,50", "one euro,fifty"},
      {"at 3:30", "at three thirty"},
      {"at 3:30 pm", "at three thirty PM"},
      {"from 15:45 to 09:05", "from fifteen forty five to nine oh five"},
      {"at 10:00 sharp", "at ten o'clock sharp"},
      {"at 10:00am or 7 p.m.", "at ten AM or seven PM."},
      {"12:30:45 and 1:01:01",
       "twelve hours thirty minutes forty five seconds and one hour one minute one second"},
      {"a score of 3:2", "a score of three:two"},
      {"on 2020-03-04", "on march fourth twenty twenty"},
      {"on 3/4/2020", "on march fourth twenty twenty"},
      {"15/01/2024 or 15.01.2024",
       "the fifteenth of january twenty twenty four or the fifteenth of january twenty twenty "
       "four"},
      {"12/25/24 and 1/2/05", "december twenty fifth twenty four and january second zero five"},
      {"March 4, 2020", "march fourth, twenty twenty"},
      {"on March 4th, 2020 we", "on march fourth, twenty twenty we"},
      {"March 4 2020", "march fourth twenty twenty"},
      {"4 March 2020", "the fourth of march twenty twenty"},
      {"the 5th March", "the fifth of march"},
      {"Jan. 5 and Sept 3rd", "january fifth and september third"},
      {"2005-01-02, 1905-01-02, 2000-01-02 and 2100-01-02",
       "january second two thousand five, january second nineteen oh five, january second two "
       "thousand and january second twenty one hundred"},
      {"24:00", "twenty four:zero zero"},
      {"3/4 cup", "three quarters cup"},
      {"1,2,3", "one,two,three"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spokenEnglish(text), expected) << text;
}

// The grammar reads money, times and dates as the English rule classes do, without "and".
TEST(EnglishGrammar, ReadsAsTheRuleClassesWithoutAnd) {
  static constexpr const char* kWritten[] = {"$5",
                                             "$1",
                                             "$1.00",
                                             "$1.50",
                                             "$1.05",
                                             "$0.99",
                                             "$0.01",
                                             "$.5",
                                             "$0.00",
                                             "$1,050",
                                             "$1,234.56",
                                             "$3.14159",
                                             "£0.50",
                                             "£0.01",
                                             "€2.5",
                                             "€1,000,000",
                                             "10:30",
                                             "10:05",
                                             "10:00",
                                             "0:00",
                                             "23:59",
                                             "09:15",
                                             "10:00am",
                                             "10:30 p.m.",
                                             "7pm",
                                             "12:30:45",
                                             "1:01:01",
                                             "0:00:00",
                                             "2024-01-15",
                                             "2005-03-09",
                                             "01/15/2024",
                                             "12/25/24",
                                             "15/01/2024",
                                             "15.01.2024",
                                             "05/06/2024",
                                             "1/2/05",
                                             "02/31/2024",
                                             "Jan. 5",
                                             "Sept 3",
                                             "March 3rd 2024",
                                             "1 January 2024",
                                             "5 May",
                                             "the 5th March",
                                             "March 4, 2020",
                                             "Jan 5, 2020",
                                             "Sept. 3rd, 1999"};
  for (const std::string written : kWritten) {
    const std::unique_ptr<char, decltype(&textnorm_free_string)> byClass(
        textnorm_tn(written.c_str()), &textnorm_free_string);
    ASSERT_TRUE(byClass) << written;
    std::string expected = byClass.get();
    for (std::size_t at; (at = expected.find(" and ")) != std::string::npos;) {
      expected.erase(at, 4);
    }
    // Read as text, the abbreviation's full stop that ends it ends the sentence too.
    if (written.back() == '.') expected += '.';
    EXPECT_EQ(spokenEnglish(written), expected) << written;
  }
}

TEST(EnglishGrammar, ACommaGroupsOnlyThreeDigits) {
  const auto spoken = spokenEnglish("1,2,3 and 12,34");
  ASSERT_TRUE(spoken);
  EXPECT_EQ(spoken->find("hundred"), std::string::npos) << *spoken;
  EXPECT_EQ(spoken->find("thousand"), std::string::npos) << *spoken;
}

std::optional<std::string> writtenAgain(const std::string& spoken) {
  const std::unique_ptr<char, decltype(&textnorm_free_string)> result(
      textnorm_itn_sentence(spoken.c_str()), &textnorm_free_string);
  if (!result) return std::nullopt;
  return std::string(result.get());
}

// Read by the grammars and written again by the spoken-to-written sentence cascade: numbers,
// ordinals, decimals, money and measures come back as written, or in the one form that cascade
// writes ("1234567", "50 %").
TEST(EnglishGrammar, SpokenTextIsWrittenBackBySentence) {
  const struct {
    const char* written;
    const char* writtenAgain;
  } cases[] = {
      {"I have 5 apples.", "I have 5 apples."},
      {"It is -12 outside", "It is -12 outside"},
      {"1,234,567 people", "1234567 people"},
      {"about 1,000 people", "about 1000 people"},
      {"pi is 3.14", "pi is 3.14"},
      {"It is 21.5 degrees", "It is 21.5 degrees"},
      {"the 21st century", "the 21st century"},
      {"the 12th, 3rd and 100th", "the 12th, 3rd and 100th"},
      {"It costs $5.", "It costs $5."},
      {"$1.50 each", "$1.50 each"},
      {"I paid $21.05 for 3 books", "I paid $21.05 for 3 books"},
      {"$2.01 or $0.99", "$2.01 or $0.99"},
      {"we walked 5 km", "we walked 5 km"},
      {"50% off", "50 % off"},
      {"add 3/4 cup", "add 3/4 cup"},
  };
  for (const auto& [written, expected] : cases) {
    const auto spoken = spokenEnglish(written);
    ASSERT_TRUE(spoken) << written;
    EXPECT_EQ(writtenAgain(*spoken), expected) << written << " -> " << *spoken;
    // Only what was spoken counts as written back: no digit, sign or unit passes through as
    // written ("we walked 5 km" is no "five km").
    EXPECT_EQ(spoken->find_first_of("0123456789$%"), std::string::npos) << written;
    for (const std::string_view unit : {" km", " kg"}) {
      EXPECT_EQ(spoken->find(unit), std::string::npos) << written << " -> " << *spoken;
    }
  }
}

// A sample of 0 to 10^4 (every value below 120, then a stride that meets every digit in every
// place) and random values below 10^12: each call costs milliseconds, and a long sentence more
// than its pieces.
TEST(EnglishGrammar, CardinalsAreReadAsIcuSpellsThem) {
  const IcuCardinal icu;
  std::vector<std::int64_t> values;
  for (std::int64_t value = 0; value < 120; ++value) values.push_back(value);
  for (std::int64_t value = 120; value <= 10000; value += 13) values.push_back(value);
  std::mt19937_64 random(29);
  std::uniform_int_distribution<std::int64_t> below(0, 1'000'000'000'000);
  for (int i = 0; i < 200; ++i) values.push_back(below(random));
  for (const auto value : values) {
    const auto digits = digitsOf(value);
    EXPECT_EQ(spokenEnglish("I counted " + digits + " sheep"), "I counted " + icu(value) + " sheep")
        << digits;
    EXPECT_EQ(spokenEnglish("about " + withGroupCommas(digits)), "about " + icu(value)) << digits;
  }
}

// The hyphens of a text that may be minus signs: before a digit, at the start or after white
// space or ASCII punctuation. After a digit a hyphen joins a range, after a word's character
// it is silent.
std::size_t possibleMinusSigns(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '-' || text[i + 1] < '0' || text[i + 1] > '9') continue;
    if (i == 0) {
      ++count;
      continue;
    }
    std::size_t start = i - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto previous = static_cast<unsigned char>(text[start]);
    const bool space = whitespace_length(text, start) == i - start;
    const bool punctuation = previous < 0x80 && std::ispunct(previous) != 0;
    if (space || punctuation) ++count;
  }
  return count;
}

std::size_t occurrences(const std::string& text, std::string_view word) {
  std::size_t count = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

// No digit is left, and no hyphen is read as a minus sign where it cannot be one ("COVID-19" is
// no "COVID minus nineteen", "3-5" no "three minus five").
TEST(EnglishGrammar, NoDigitSurvivesAndPlainWordsStay) {
  static constexpr const char* kPieces[] = {
      "word", "Äpfel",  "COVID", "5", "0", "2020", "3.14", "1,234", "21st", "%", "/",  "-",
      "-",    "\u2013", ".",     ",", "$", "(",    ")",    "我",    "😀",    " ", "  ", "\t"};
  std::mt19937 random(5);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += kPieces[pick(random)];
    const auto spoken = spokenEnglish(text);
    ASSERT_TRUE(spoken) << text;
    EXPECT_EQ(spoken->find_first_of("0123456789"), std::string::npos) << text << " -> " << *spoken;
    EXPECT_LE(occurrences(*spoken, "minus"), possibleMinusSigns(text)) << text << " -> " << *spoken;
  }
  for (const char* plain : {"plain words come back", "Hello, world!", "Äpfel und Birnen"}) {
    EXPECT_EQ(spokenEnglish(plain), plain);
  }
}

}  // namespace en_grammar_test
}  // namespace textnorm
