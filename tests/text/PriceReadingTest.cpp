/*
 * Exercises text::readPrice, which reads a whole string as a decimal number with the separator it
 * is given and returns an empty optional for other text, and text::decimalSeparator, which follows
 * Qt's default locale. Accepted and refused spellings sit in separate tables, each row naming its
 * own separator.
 */
#include "text/DecimalSeparator.h"
#include "text/PriceReading.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Case {
    const char* text;
    char separator;
    double value;
};

TEST(ReadPrice, ReadsNumbersWithTheGivenSeparator) {
    const Case cases[] = {
        {"12,5", ',', 12.5},
        {"12.5", '.', 12.5},
        {"  12,5  ", ',', 12.5},
        {"-3", ',', -3},
        {"+3", ',', 3},
        {"007", ',', 7},
        {"12,", ',', 12},
        {",5", ',', 0.5},
        {",", ',', 0},
        {"-,", ',', 0},
        {"0,1", ',', 0.1},
        {"0,000123", ',', 0.000123},
        {"1E3", ',', 1000},
        {"1e3", ',', 1000},
        {"1,5E+2", ',', 150},
        {"25e-2", ',', 0.25},
        {"7E", ',', 7},  // no exponent digits: exponent 0
        {"7e-", ',', 7},
        {",E5", ',', 0},
        {"1E0000000000000000000002", ',', 100},
        {"0,0000000000000000000001E22", ',', 1},
        {"1,7976931348623157E308", ',', 1.7976931348623157e308},
        {"1E-400", ',', 0},  // too small for a double: zero, not a failure
        {"0E99999999999", ',', 0},
    };
    for (const Case& c : cases) {
        const std::optional<double> v = text::readPrice(QString::fromUtf8(c.text), QChar(c.separator));
        // Ends the test on an empty result, since the next line dereferences the optional.
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.value) << c.text;
    }
}

TEST(ReadPrice, ManyDigitsAreRoundedOnceFromTheExactDecimal) {
    // Halfway between two doubles only in its last digit: reading digit by digit
    // in floating point would round twice and land on the wrong neighbour.
    const QString nearHalf = QStringLiteral("9007199254740993,0000000000000000000001");
    // Doubles just above 2^53 are 2 apart, so 9007199254740993 lies midway between ...992 and
    // ...994. Alone it would round to the even neighbour ...992; the 1 at the far end tips it to
    // ...994.
    EXPECT_EQ(text::readPrice(nearHalf, u','), 9007199254740994.0);
}

TEST(ReadPrice, RejectsOtherText) {
    // A number too large is refused, though one too small reads as zero: 1,8E308 is past the
    // greatest double, about 1,7977E308. Spaces around a number are skipped, but not a space
    // within it or a tab.
    const std::pair<const char*, char> cases[] = {
        {"", ','},
        {"   ", ','},
        {"много-много", ','},
        {"   Окно редактирования", ','},
        {"12.5", ','},  // only the given separator
        {"12,5", '.'},
        {"1 000", ','},
        {"1,2,3", ','},
        {"+", ','},
        {"-", ','},
        {"E5", ','},
        {"+e5", ','},
        {"1E5,5", ','},
        {"1E+-5", ','},
        {"--1", ','},
        {"$10", ','},
        {"\t1", ','},
        {"1E309", ','},
        {"1,8E308", ','},
        {"1E99999999999999999999", ','},
        {"-1E400", ','},
        {"inf", ','},
        {"nan", ','},
    };
    for (const auto& [input, separator] : cases)
        EXPECT_FALSE(text::readPrice(QString::fromUtf8(input), QChar(separator)).has_value()) << input;
}

TEST(DecimalSeparator, FollowsTheDefaultLocale) {
    // The default locale belongs to the whole process, so it is put back at the end. The checks
    // are EXPECT, which carry on after a failure and so still reach the restoring line.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(text::decimalSeparator(), QChar(u','));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(text::decimalSeparator(), QChar(u'.'));
    QLocale::setDefault(saved);
}

}  // namespace
