#include "textnorm/src/tn/en/money.h"

#include <gtest/gtest.h>

namespace money_test {
namespace {

TEST(Money, ReadsAmountsCentsMagnitudesAndRates) {
  const struct {
    const char* span;
    std::optional<std::string> spoken;
  } cases[] = {
      {"$5", "five dollars"},
      {"$1", "one dollar"},
      {"$0", "zero dollars"},
      {"$1,000,000", "one million dollars"},
      {"$1,050", "one thousand and fifty dollars"},
      {"$1.00", "one dollar"},
      {"$1.50", "one dollar fifty cents"},
      {"$1.05", "one dollar five cents"},
      {"$0.99", "ninety nine cents"},
      {"$0.01", "one cent"},
      {"$.5", "fifty cents"},
      {"$0.00", "zero dollars"},
      {"$1,234.56", "one thousand two hundred and thirty four dollars fifty six cents"},
      {"$3.14159", "three point one four one five nine dollars"},
      {"$1.1250", "one point one two five zero dollars"},
      {"$.125", "point one two five dollars"},
      {"£0.50", "fifty pence"},
      {"£0.01", "one penny"},
      {"€2.5", "two euros fifty cents"},
      {"¥100", "one hundred yen"},
      {"₩1000", "one thousand won"},
      {"US$5", "five us dollars"},
      {"$5m", "five million dollars"},
      {"£1.2bn", "one point two billion pounds"},
      {"$40bn", "forty billion dollars"},
      {"€3tn", "three trillion euros"},
      {"$5M", "five million dollars"},
      {"$1k", "one thousand dollars"},
      {"$2.5B", "two point five billion dollars"},
      {"$1.5 trillion", "one point five trillion dollars"},
      {"$15/hr", "fifteen dollars per hour"},
      {"$9.99/mo", "nine dollars ninety nine cents per month"},
      {"$100k/yr", "one hundred thousand dollars per year"},
      {"$ 5", "five dollars"},
      {"$5 k", "five thousand dollars"},
      {"$5.00.00", "five point zero zero zero zero dollars"},
      {"$1,000.5 million", std::nullopt},
      {"$5/day", std::nullopt},
      {"$", std::nullopt},
      {"US$", std::nullopt},
      {"5$", std::nullopt},
      {"$-5", std::nullopt},
      {"USD 5", std::nullopt},
      {"$99999999999999999999", std::nullopt},
      // Commas that separate no thousands make no amount.
      {"€1,50", std::nullopt},
      {"$1,2,3", std::nullopt},
      {"$1,5m", std::nullopt},
      // Fault: the comma closing a clause was read as a digit of the cents ("nineteen point
      // nine nine dollars"), the full stop closing a sentence as the amount's point; the span
      // is declined and the driver reads the amount alone.
      {"$19.99,", std::nullopt},
      {"$0.5,", std::nullopt},
      {"$2.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(textnorm::tn_money(c.span), c.spoken) << c.span;
  EXPECT_EQ(textnorm::money_amount_words(1000005), "one million and five");
  EXPECT_EQ(textnorm::money_amount_words(12345), "twelve thousand three hundred and forty five");
}

}  // namespace
}  // namespace money_test
