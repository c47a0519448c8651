/*
 * Checks how CSV text is split into rows and cells, which line each record starts on, and how
 * broken quoting is refused. The table of cases goes through parse(), which gives the cells alone;
 * parseRecords() adds the line number and the blank mark. The "t.csv" passed along turns up in the
 * error messages.
 */
#include "text/CsvParser.h"

#include "text/ConversionError.h"

#include <gtest/gtest.h>

using text::CsvParser;

namespace {

struct ParseCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    const char* text;
    QList<QStringList> rows;
};

class CsvParserParses : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CsvParserParses, IntoRowsOfCells) {
    EXPECT_EQ(CsvParser::parse(QString::fromUtf8(GetParam().text), "t.csv"), GetParam().rows);
}

// Empty text gives no rows at all, while ",x," gives three cells. A quote opens a quoted cell only
// at the cell's start; in `5" screen` it is plain text.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvParserParses,
    ::testing::Values(
        ParseCase{"Plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        ParseCase{"NoLastLineEnd", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        ParseCase{"CrLf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        ParseCase{"EmptyCells", ",x,\n", {{"", "x", ""}}},
        ParseCase{"QuotedComma", "1,\"ул. Кирова, д. 12\",2\n", {{"1", "ул. Кирова, д. 12", "2"}}},
        ParseCase{"DoubledQuote", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        ParseCase{"QuotedEmpty", "\"\",\"\"\n", {{"", ""}}},
        ParseCase{"QuotedLineEnd", "\"a\nb\",c\n", {{"a\nb", "c"}}},
        ParseCase{"QuoteInsideCellIsText", "5\" screen,x\n", {{"5\" screen", "x"}}},
        ParseCase{"Cyrillic", "Id,Имя\n1,Аптека «Здоровье»\n", {{"Id", "Имя"}, {"1", "Аптека «Здоровье»"}}},
        ParseCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvParser, TellsTheLineEachRowStartsOn) {
    const QList<CsvParser::Record> expected = {
        {1, {"a", "b"}}, {2, {"x\ny", "1"}}, {4, {"", "2"}}, {5, {"z", "3"}}};
    EXPECT_EQ(CsvParser::parseRecords(QString::fromUtf8("a,b\n\"x\ny\",1\n,2\r\nz,3"), "t.csv"), expected);
}

TEST(CsvParser, MarksLinesThatHoldNothingAsBlank) {
    const QList<CsvParser::Record> expected = {
        {1, {"a"}, false}, {2, {""}, true}, {3, {""}, false}, {4, {""}, true}, {5, {""}, true}};
    EXPECT_EQ(CsvParser::parseRecords("a\n\n\"\"\n\r\n\n", "t.csv"), expected);
}

TEST(CsvParser, RefusesBrokenQuotingNamingTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"a,b\n1,\"open\n2,3\n", "t.csv, line 2: unterminated quoted cell"},
        {"a,b\n\"x\"y,2\n", "t.csv, line 2: text after a closing quote"},
    };
    for (const auto& c : cases) {
        try {
            CsvParser::parse(QString::fromUtf8(c.text), "t.csv");
            // Reached only if parse() did not throw. It does not end the test, so the remaining
            // cases still run.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const text::ConversionError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

}  // namespace
