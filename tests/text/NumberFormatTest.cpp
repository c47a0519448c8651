/*
 * Pins down the text that text::formatGeneral makes of a double: at most fifteen significant
 * digits without trailing zeros, the caller's decimal separator, and an exponent form for large
 * and tiny numbers. The first two tests loop over tables of Case with the separator fixed to a
 * comma; the last one uses a point as well and covers NaN and the infinities.
 */
#include "text/NumberFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct Case {
    double value;
    const char* text;
};

TEST(FormatGeneral, WritesTheShortestFormOfFifteenSignificantDigits) {
    // As a double, 0.1 + 0.2 is slightly above 0.3; at fifteen digits the excess rounds away and
    // the zeros are dropped. Negative zero loses its sign.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {12.5, "12,5"},
        {-12.5, "-12,5"},
        {100, "100"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {1234567.125, "1234567,125"},
        {123456789012345, "123456789012345"},
        {0.0001, "0,0001"},
        {0.00012345, "0,00012345"},
        {19.99, "19,99"},
        {1e14, "100000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::formatGeneral(c.value, u','), QString::fromUtf8(c.text)) << c.text;
}

TEST(FormatGeneral, UsesTheExponentFormForLargeAndTinyNumbers) {
    // The plain form ends at fifteen integer digits: 1e14 stays plain, 1e15 turns into 1E15. Among
    // small numbers 0.0001 is still plain and 0.00001 becomes 1E-5.
    const Case cases[] = {
        {1e15, "1E15"},
        {999999999999999.9, "1E15"},  // rounding to 15 digits carries into the exponent
        {1e20, "1E20"},
        {-1.5e20, "-1,5E20"},
        {1234567890123456789.0, "1,23456789012346E18"},
        {0.00001, "1E-5"},
        {0.000015, "1,5E-5"},
        {1.7976931348623157e308, "1,79769313486232E308"},
        {5e-324, "4,94065645841247E-324"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::formatGeneral(c.value, u','), QString::fromUtf8(c.text)) << c.text;
}

TEST(FormatGeneral, UsesTheGivenSeparatorAndNamesNonNumbers) {
    EXPECT_EQ(text::formatGeneral(12.5, u'.'), QStringLiteral("12.5"));
    EXPECT_EQ(text::formatGeneral(1.5e-7, u'.'), QStringLiteral("1.5E-7"));
    EXPECT_EQ(text::formatGeneral(std::numeric_limits<double>::quiet_NaN(), u','), QStringLiteral("NAN"));
    EXPECT_EQ(text::formatGeneral(std::numeric_limits<double>::infinity(), u','), QStringLiteral("INF"));
    EXPECT_EQ(text::formatGeneral(-std::numeric_limits<double>::infinity(), u','), QStringLiteral("-INF"));
}

}  // namespace
