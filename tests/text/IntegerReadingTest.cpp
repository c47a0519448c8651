/*
 * Checks the reading of 32-bit integers from text, in decimal or in hexadecimal after "$", "x" or
 * "0x". readInteger() does not throw for bad text but returns a flag and the position of the
 * error, counted from 1. strToInt() returns the value or throws a ConversionError that quotes the
 * text. The rejected texts are grouped by how the position comes about: a wrong character, an
 * early end, or overflow.
 */
#include "text/ConversionError.h"
#include "text/IntegerReading.h"

#include <gtest/gtest.h>

namespace {

struct Accepted {
    const char* text;
    qint32 value;
};

TEST(ReadInteger, AcceptsDecimalAndHexadecimalForms) {
    // Hexadecimal digits fill 32 bits, which are then read as signed: $FFFFFFFF is -1, and a minus
    // before it gives 1. Negating $80000000 wraps round to the same value. Leading zeros do not
    // count towards the limit.
    const Accepted cases[] = {
        {"0", 0},
        {"42", 42},
        {"   42", 42},
        {"+7", 7},
        {"-7", -7},
        {"  -15", -15},
        {"010", 10},  // a leading zero is not octal
        {"0000000000002147483647", 2147483647},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648},
        {"$1F", 31},
        {"$1f", 31},
        {"x1F", 31},
        {"X1f", 31},
        {"0x1F", 31},
        {"0XaB", 171},
        {"-$10", -16},
        {"+0x10", 16},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", -2147483648},
        {"$FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        {"-$80000000", -2147483648},
        {"$00000000FFFFFFFF", -1},
    };
    for (const Accepted& c : cases) {
        const text::IntegerReading r = text::readInteger(QString::fromUtf8(c.text));
        EXPECT_TRUE(r.ok) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
        // 0 means no error, which is why positions start at 1.
        EXPECT_EQ(r.errorPos, 0) << c.text;
    }
}

struct Rejected {
    const char* text;
    int errorPos;
};

TEST(ReadInteger, RejectsMalformedTextAtTheOffendingCharacter) {
    // Skipped spaces and the sign count towards the position: three spaces before a letter give 4.
    // Only a single zero before the x makes a prefix, so "00x1" fails at its x, the third
    // character.
    const Rejected cases[] = {
        {"", 1},
        {"Введи уникальное число", 1},
        {"   Окно редактирования", 4},
        {"12a", 3},
        {"12 ", 3},  // no trailing spaces
        {"\t12", 1},  // only U+0020 is skipped
        {"\u00A012", 1},
        {"- 5", 2},
        {"+-5", 2},
        {"1-", 2},
        {"1.5", 2},
        {"1,5", 2},
        {"$G", 2},
        {"$-1", 2},
        {"0x1G", 4},
        {"00x1", 3},
        {"12\u0663", 3},  // digits of other scripts are not digits here
    };
    for (const Rejected& c : cases) {
        const text::IntegerReading r = text::readInteger(QString::fromUtf8(c.text));
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.errorPos, c.errorPos) << c.text;
    }
}

TEST(ReadInteger, TextEndingWhereADigitIsNeededFailsPastTheEnd) {
    // The position is the length plus one, or plus two after a hexadecimal prefix: "-" gives 2,
    // "$" gives 3 and "-0X" gives 5.
    const Rejected cases[] = {
        {"  ", 3},
        {"-", 2},
        {"   +", 5},
        {"$", 3},  // right after a hexadecimal prefix: one further
        {"x", 3},
        {"0x", 4},
        {"-0X", 5},
        {"  $", 5},
    };
    for (const Rejected& c : cases) {
        const text::IntegerReading r = text::readInteger(QString::fromUtf8(c.text));
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.errorPos, c.errorPos) << c.text;
    }
}

TEST(ReadInteger, OverflowFailsAtTheDigitThatNoLongerFits) {
    // The check before each digit looks at the value so far. In "2147483650" the first nine digits
    // make 214748365, over 214748364, so the tenth is refused. In "2147483648" they make exactly
    // 214748364, so the tenth is taken and the result found too large only at the end, at 11.
    const Rejected cases[] = {
        // Only the last digit takes it too far: past the end.
        {"2147483648", 11},
        {"2147483649", 11},
        {"-2147483649", 12},
        {"+2147483648", 12},
        // The value so far already exceeds 214748364 before this digit.
        {"2147483650", 10},
        {"21474836470", 11},
        {"99999999999", 10},
        {"-99999999999", 11},
        // A letter after a value that is already too large is reported where it stands.
        {"2147483648a", 11},
        // Hexadecimal: the value so far exceeds FFFFFFF before this digit.
        {"$100000000", 10},
        {"$FFFFFFFFF", 10},
        {"-0x123456789", 12},
    };
    for (const Rejected& c : cases) {
        const text::IntegerReading r = text::readInteger(QString::fromUtf8(c.text));
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.errorPos, c.errorPos) << c.text;
    }
}

TEST(StrToInt, ReturnsTheValueOrThrowsWithTheBoxText) {
    EXPECT_EQ(text::strToInt(" -$1F"), -31);
    try {
        text::strToInt("12a");
        FAIL() << "no exception";
    } catch (const text::ConversionError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'12a' is not a valid integer value"));
        EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
    }
    try {
        // The "%1" must reach the message as typed, not be filled in as a QString::arg()
        // placeholder.
        text::strToInt(QStringLiteral("Введи %1 число"));
        FAIL() << "no exception";
    } catch (const text::ConversionError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'Введи %1 число' is not a valid integer value"));
    }
}

}  // namespace
