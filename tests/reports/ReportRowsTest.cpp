// The pieces the reports print with: the phone's mask form and the rows' sort order.
#include "reports/ReportFormat.h"
#include "reports/SortedRows.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportRowsTest, OnlyTenDigitPhonesTakeTheMaskForm)
{
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"4822123456", "4822 123 456"},
        {" 4822123456 ", "4822 123 456"},
        {"84951274301", "84951274301"},  // eleven digits: not a ten-digit number cut short
        {"482212345", "482212345"},      // nine
        {"8495 127 430", "8495 127 430"},
        {"48221234ab", "48221234ab"},
        {"+7482212345", "+7482212345"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reports::phoneText(QString::fromUtf8(c.stored)).toStdString(), c.shown) << c.stored;
}

// In Russian order, letter case ignored, then in the order added: short names that differ only
// in case keep their order, as do names equal in their first units that differ later.
TEST(ReportRowsTest, RowsSortInRussianOrderIgnoringCaseAndKeepTheirOrderOnTies)
{
    const struct {
        const char* what;
        QStringList added;
        QStringList sorted;
    } cases[] = {
        {"short names differing only in case", {"аб", "АБ", "Аб", "аБ", "а", "А"}, {"а", "А", "аб", "АБ", "Аб", "аБ"}},
        {"upper case first", {"Бета", "альфа", "БЕТА", "бета", "Альфа"}, {"альфа", "Альфа", "Бета", "БЕТА", "бета"}},
        {"е before ё, then case", {"Ёж", "ёж", "еж", "Еж", "ель"}, {"еж", "Еж", "Ёж", "ёж", "ель"}},
        {"equal first units, later differing",
         {"Препарат длинный Б", "ПРЕПАРАТ ДЛИННЫЙ а", "препарат длинный б", "Препарат длинный А"},
         {"ПРЕПАРАТ ДЛИННЫЙ а", "Препарат длинный А", "Препарат длинный Б", "препарат длинный б"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reports::SortedRows rows(1);
        for (int i = 0; i < c.added.size(); ++i)
            rows.add(0, {QString::number(i), c.added[i]});
        rows.sort();
        QStringList sorted;
        for (qsizetype row = 0; row < rows.size(); ++row)
            sorted.append(rows.cells(row).value(1));
        EXPECT_EQ(sorted.join(u'|').toStdString(), c.sorted.join(u'|').toStdString());
    }
}

}  // namespace
