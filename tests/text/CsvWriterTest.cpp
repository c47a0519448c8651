/*
 * Checks the CSV lines the writer makes, first against exact text and then by parsing them back.
 * Each line ends in CR LF. The second test ties writer and parser together: a change of quoting in
 * one must be matched in the other.
 */
#include "text/CsvParser.h"
#include "text/CsvWriter.h"

#include <gtest/gtest.h>

using text::CsvParser;
using text::CsvWriter;

namespace {

TEST(CsvWriter, QuotesOnlyCellsThatNeedIt) {
    // Commas, quotes and line ends call for quoting; outer spaces do not.
    const struct {
        QStringList cells;
        const char* line;
    } cases[] = {
        {{"1", "Аспирин", "12.5"}, "1,Аспирин,12.5\r\n"},
        {{"", "x", ""}, ",x,\r\n"},
        {{"ул. Кирова, д. 12"}, "\"ул. Кирова, д. 12\"\r\n"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
        {{"a\nb", "c\r\nd"}, "\"a\nb\",\"c\r\nd\"\r\n"},
        {{" spaces kept "}, " spaces kept \r\n"},
        {{""}, "\"\"\r\n"},  // not a blank line
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvWriter::line(c.cells), QString::fromUtf8(c.line));
}

TEST(CsvWriter, ReadsBackCellForCellThroughTheParser) {
    // The cell holding one quote is written as four: the quote doubled, inside an enclosing pair.
    const QList<QStringList> rows = {
        {"Id", "Name", "Note"},
        {"1", "\"", ","},
        {"2", "\"\"quoted\"\"", "line\r\nend"},
        {"3", "", "\n"},
    };
    // A one-column table whose last value is empty keeps that row.
    const QList<QStringList> column = {{"Note"}, {"x"}, {""}};
    EXPECT_EQ(CsvParser::parse(CsvWriter::line(column[0]) + CsvWriter::line(column[1]) + CsvWriter::line(column[2]), "t.csv"), column);
    QString text;
    for (const QStringList& row : rows)
        text += CsvWriter::line(row);
    EXPECT_EQ(CsvParser::parse(text, "t.csv"), rows);
}

}  // namespace
