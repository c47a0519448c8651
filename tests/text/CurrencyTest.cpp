#include "text/ConversionError.h"
#include "text/Currency.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct Case {
    double value;
    qint64 units;
};

TEST(Currency, RoundsToTenThousandthsHalvesToEven) {
    const Case cases[] = {
        {0, 0},
        {1, 10000},
        {10000, 100000000},
        {1.23456, 12346},
        {-1.23456, -12346},
        {0.1, 1000},
        {1.5, 15000},
        // Exact binary halves: 1/32 x 10000 = 312.5, 3/32 x 10000 = 937.5.
        {0.03125, 312},
        {0.09375, 938},
        {-0.03125, -312},
        {-0.09375, -938},
        // Typed halves are not halves in binary; the exact value decides. Multiplying in
        // double first would turn 0.00005 into exactly 0.5 (and 0.00025 into 2.5).
        {0.00005, 1},    // 0.500000000000000024 ten-thousandths
        {0.00015, 1},    // 1.49999999999999993
        {0.00025, 3},    // 2.50000000000000005
        {-0.00005, -1},
        {-0.00015, -1},
        {12.34565, 123456},  // 123456.49999999999
        {2.5e-5, 0},
        {1e-300, 0},
        {922337203685477.0, 9223372036854770000},
    };
    for (const Case& c : cases) EXPECT_EQ(text::toCurrencyUnits(c.value), c.units) << c.value;
}

TEST(Currency, RoundToCurrencyKeepsFourDecimals) {
    EXPECT_EQ(text::roundToCurrency(1.23456), 1.2346);
    EXPECT_EQ(text::roundToCurrency(-0.09375), -0.0938);
    EXPECT_EQ(text::roundToCurrency(19.99), 19.99);
}

TEST(Currency, ValuesOutsideTheRangeThrow) {
    const double cases[] = {
        922337203685477.6,  // the nearest double to the largest amount lies just above it
        -1e16,
        1e300,
        std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (const double value : cases) EXPECT_THROW(text::toCurrencyUnits(value), text::ConversionError) << value;
}

}  // namespace
