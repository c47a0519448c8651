#include "text/MoneyText.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Plain spaces between digits in the expected texts stand for the no-break spaces of the form.
QString form(const char* text)
{
    QString shown = QString::fromUtf8(text);
    for (qsizetype i = 1; i + 1 < shown.size(); ++i) {
        if (shown[i] == u' ' && shown[i - 1].isDigit() && shown[i + 1].isDigit())
            shown[i] = QChar(0x00A0);
    }
    return shown;
}

TEST(MoneyText, RublesInTheRussianFormRoundedHalfUpOnTheDecimalValue)
{
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {0, "0,00 р."},
        {89.3, "89,30 р."},
        {1234.5, "1 234,50 р."},
        {1234567.891, "1 234 567,89 р."},
        {100000, "100 000,00 р."},
        // Typed halves lie a little below or above in binary; the decimal value decides.
        {2.675, "2,68 р."},
        {0.015, "0,02 р."},
        {1.005, "1,01 р."},
        {0.125, "0,13 р."},  // an exact binary half goes up too, not to the even neighbour
        {9.995, "10,00 р."},
        {999999.995, "1 000 000,00 р."},
        {0.005, "0,01 р."},
        {0.0049, "0,00 р."},
        {0.0004, "0,00 р."},
        {1e-300, "0,00 р."},
        {2.674999, "2,67 р."},
        // Half away from zero below zero; a negative amount that rounds to nothing has no sign.
        {-2.675, "-2,68 р."},
        {-1234.5, "-1 234,50 р."},
        {-0.004, "0,00 р."},
        {1e20, "100 000 000 000 000 000 000,00 р."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::moneyText(c.value).toStdString(), form(c.shown).toStdString()) << c.value;
}

TEST(MoneyText, WholeNumbersGroupedByThree)
{
    const struct {
        qint64 value;
        const char* shown;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1 000"},
        {668215994, "668 215 994"},
        {-1543, "-1 543"},
        {std::numeric_limits<qint64>::min(), "-9 223 372 036 854 775 808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::groupedWhole(c.value).toStdString(), form(c.shown).toStdString()) << c.value;
}

}  // namespace
