#include "textnorm/src/itn/en/measure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace textnorm {
namespace measure_test {

struct Case {
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.spoken << '"'; }

class Measure : public ::testing::TestWithParam<Case> {};

TEST_P(Measure, WritesNumberAndSymbol) {
  EXPECT_EQ(normalize_measure(GetParam().spoken), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, Measure,
    ::testing::Values(
        Case{"five kilograms", "5 kg"}, Case{"two point five liters", "2.5 l"},
        Case{"minus ten degrees celsius", "-10 °C"}, Case{"sixty miles per hour", "60 mph"},
        Case{"five kilometers per hour", "5 km/h"}, Case{"five square feet", "5 sq ft"},
        Case{"five cubic meters", "5 m³"}, Case{"five", std::nullopt},
        Case{"five dollars", std::nullopt}, Case{"five kilowatt hours", std::nullopt},
        Case{"five kilo watt hours", "5 kWh"}, Case{"five watt hours", "5 Wh"},
        Case{"five hours", "5 h"}, Case{"minus five miles per hour", "-5 mph"},
        Case{"five square miles", "5 sq mi"}, Case{"five square kilometers", "5 km²"},
        Case{"five cubic deci meters", "5 dm³"}, Case{"five per cubic meter", "5 /m³"},
        Case{"five per square meter", "5 /m²"}, Case{"five grams per liter", "5 g/l"},
        Case{"ten meters per second", "10 m/s"},
        Case{"one hundred kilograms force per square centimeter", "100 kgf/cm²"},
        Case{"five degrees", std::nullopt}, Case{"ten percent", "10 %"},
        Case{"point five meters", ".5 m"}, Case{"Five Micrometers", "5 μm"},
        Case{"", std::nullopt}));

// Faults: symbols outside their SI case (mega and giga written with the milli sign, hertz, volts
// and bytes in lower case), and quantities beyond 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Faults, Measure,
    ::testing::Values(Case{"five megawatts", "5 MW"}, Case{"one megawatt", "1 MW"},
                      Case{"two gigawatts", "2 GW"}, Case{"three giga watt hours", "3 GWh"},
                      Case{"four mega siemens", "4 MS"}, Case{"five megahertz", "5 MHz"},
                      Case{"five kilohertz", "5 kHz"}, Case{"fifty hertz", "50 Hz"},
                      Case{"five millivolts", "5 mV"}, Case{"twelve volts", "12 V"},
                      Case{"five megabytes", "5 MB"}, Case{"five mega bytes", "5 MB"},
                      Case{"two gigabytes", "2 GB"}, Case{"three petabytes", "3 PB"},
                      Case{"five kilobytes", "5 kB"}, Case{"five kilobits", "5 kb"},
                      Case{"eight bytes", "8 B"}, Case{"ten megabits per second", "10 Mbps"},
                      Case{"one gigabit per second", "1 Gbps"},
                      Case{"twenty quintillion meters", std::nullopt}));

}  // namespace measure_test
}  // namespace textnorm
