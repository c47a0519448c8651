/*
 * Follows a filter text through its stages: FilterExpression::parse accepts it or throws an
 * EngineError, and FilterSql::compile looks up its field names through a callback and yields a
 * WHERE fragment plus the values to bind. The first half compares fragments, parameter types and
 * error messages exactly, so brackets and wording are part of the contract, and probes the limits
 * on nesting, conditions and quoted length from both sides. The last fixture runs compiled filters
 * against an in-memory SQLite table. Both halves share priceListField, so its column names must
 * agree with the expected fragments and with that table.
 */
#include "engine/dataset/Collation.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/FilterExpression.h"
#include "engine/storage/sqlite/FilterSql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QStringList>
#include <vector>

using engine::EngineError;
using engine::FieldType;
using engine::FilterColumn;
using engine::FilterExpression;
using engine::FilterSql;

namespace {

// The fields of a small price list, found case-insensitively as a table would.
std::optional<FilterColumn> priceListField(const QString& name)
{
    // Each entry gives the name used in a filter, then the column as it appears in the SQL, its
    // type and, for text, the sort key column. The two names may differ: Остаток compiles to
    // "Ostatok". Comparisons on Kategor use "Kategor_key", never the text column itself.
    static const QList<std::pair<QString, FilterColumn>> fields = {
        {"Cena", {"\"Cena\"", FieldType::Money, {}}},
        {"Id_kategor", {"\"Id_kategor\"", FieldType::Int32, {}}},
        {"Kol", {"\"Kol\"", FieldType::Int16, {}}},
        {"Остаток", {"\"Ostatok\"", FieldType::UInt16, {}}},
        {"Срок годности", {"\"Srok\"", FieldType::Int32, {}}},
        {"Kategor", {"\"Kategor\"", FieldType::Text, "\"Kategor_key\""}},
    };
    for (const auto& [fieldName, column] : fields) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return column;
    }
    // An empty result is what compile turns into "Field 'Nichego' not found".
    return std::nullopt;
}

// Turns a thrown EngineError into a string the tests can compare. Exceptions of other types pass
// through and fail the test.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EngineError& e) {
        return e.message();
    }
    // No test expects this text, so an action that wrongly succeeds shows up as a mismatch.
    return "no error";
}

// The flag must be the one compile uses for its parameters and SetUp for the stored keys. With
// false, letter case counts: 'Витамины' and 'витамины' get different keys.
QVariant key(const char* text) { return engine::sortKey(QString::fromUtf8(text), false); }

// The outer parentheses of the raw literals are delimiters: R"(("Cena" < ?))" stands for ("Cena" <
// ?).
struct CompileCase {
    const char* text;
    const char* where;
    QVariantList params;
};

}  // namespace

TEST(FilterExpression, compilesToPlaceholdersOnly)
{
    // A value on the left swaps sides and mirrors the operator, so "-2 <= Id_kategor" becomes
    // "Id_kategor" >= ? with -2, while <> stays as it is. The field's type decides the parameter:
    // ' 7 ' becomes the integer 7 for Id_kategor, but 05 stays the text "05" for Kategor. A
    // fraction against an integer field stays a double. "and" binds tighter than "or", and a run
    // of one operator shares a single pair of brackets.
    const CompileCase cases[] = {
        {"Cena < 1", R"(("Cena" < ?))", {1.0}},
        {"1 > Cena", R"(("Cena" < ?))", {1.0}},
        {"-2 <= Id_kategor", R"(("Id_kategor" >= ?))", {qlonglong(-2)}},
        {"3 >= Kol", R"(("Kol" <= ?))", {qlonglong(3)}},
        {"3 <> Kol", R"(("Kol" <> ?))", {qlonglong(3)}},
        {"Id_kategor = 2.5", R"(("Id_kategor" = ?))", {2.5}},
        {"cena>=+10.50", R"(("Cena" >= ?))", {10.5}},
        {"Id_kategor = ' 7 '", R"(("Id_kategor" = ?))", {qlonglong(7)}},
        {"Остаток > 0", R"(("Ostatok" > ?))", {qlonglong(0)}},
        {"\"Срок годности\" < 30", R"(("Srok" < ?))", {qlonglong(30)}},
        {"Kategor = 'Витамины'", R"(("Kategor_key" = ?))", {key("Витамины")}},
        {"'Ж' < Kategor", R"(("Kategor_key" > ?))", {key("Ж")}},
        {"Kategor = 'It''s'", R"(("Kategor_key" = ?))", {key("It's")}},
        {"Kategor = ''", R"(("Kategor_key" = ?))", {key("")}},
        {"Kategor <= 05", R"(("Kategor_key" <= ?))", {key("05")}},
        {"\"Kategor\" = '\"'", R"(("Kategor_key" = ?))", {key("\"")}},
        {"  ( ( Kol=1 ) )  ", R"(("Kol" = ?))", {qlonglong(1)}},
        {"Kol = 1 AND Kol = 2 And Kol = 3",
         R"((("Kol" = ?) AND ("Kol" = ?) AND ("Kol" = ?)))",
         {qlonglong(1), qlonglong(2), qlonglong(3)}},
        {"Cena < 1 or Kol > 2 and not Id_kategor = 3",
         R"((("Cena" < ?) OR (("Kol" > ?) AND (NOT ("Id_kategor" = ?)))))",
         {1.0, qlonglong(2), qlonglong(3)}},
        {"(Cena < 1 OR Kol > 2) and Id_kategor = 3",
         R"(((("Cena" < ?) OR ("Kol" > ?)) AND ("Id_kategor" = ?)))",
         {1.0, qlonglong(2), qlonglong(3)}},
        {"NOT not Kol = 1", R"((NOT (NOT ("Kol" = ?))))", {qlonglong(1)}},
        {"not (Kol = 1 or Kol = 2)", R"((NOT (("Kol" = ?) OR ("Kol" = ?))))",
         {qlonglong(1), qlonglong(2)}},
        {"Cena >= 10 and (Kategor = 'Витамины' or not Id_kategor <> 3)",
         R"((("Cena" >= ?) AND (("Kategor_key" = ?) OR (NOT ("Id_kategor" <> ?)))))",
         {10.0, key("Витамины"), qlonglong(3)}},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.text);
        const FilterExpression filter = FilterExpression::parse(QString::fromUtf8(c.text));
        EXPECT_FALSE(filter.isEmpty());
        const FilterSql sql = FilterSql::compile(filter, priceListField);
        EXPECT_EQ(sql.where, QString::fromUtf8(c.where));
        // Must stop the test on a mismatch, because the loop below indexes sql.params by the
        // expected size.
        ASSERT_EQ(sql.params.size(), c.params.size());
        for (qsizetype i = 0; i < c.params.size(); ++i) {
            // Types are compared separately because QVariant equality converts between numbers, so
            // 1.0 would equal qlonglong(1). The type also decides how the value is bound to a
            // statement.
            EXPECT_EQ(sql.params[i].metaType(), c.params[i].metaType()) << "param " << i;
            EXPECT_EQ(sql.params[i], c.params[i]) << "param " << i;
        }
    }
}

// Blank text is valid and compiles to an empty fragment, so whoever builds the query has to leave
// out the WHERE keyword.
TEST(FilterExpression, blankTextIsNoFilter)
{
    for (const char* text : {"", "   ", " \t\n "}) {
        const FilterExpression filter = FilterExpression::parse(text);
        EXPECT_TRUE(filter.isEmpty());
        const FilterSql sql = FilterSql::compile(filter, priceListField);
        EXPECT_TRUE(sql.where.isEmpty());
        EXPECT_TRUE(sql.params.isEmpty());
    }
    EXPECT_TRUE(FilterExpression().isEmpty());
}

TEST(FilterExpression, rejectsBadTextNamingTheProblemAndPosition)
{
    // Positions start at 1 and count characters, not UTF-8 bytes: ≤ in "Цена ≤ 1" is at 6. When
    // the text ends too early the position is one past its end, trailing blanks included, so "Cena
    // <" gives 7 and "Cena < " gives 8. In "Cena < 1." the number ends at the digit, leaving the
    // dot as the unexpected character.
    const std::pair<const char*, const char*> cases[] = {
        {"Cena < ", "a number or a quoted text was expected at position 8"},
        {"Cena <", "a number or a quoted text was expected at position 7"},
        {"Cena", "a comparison operator was expected at position 5"},
        {"Cena < 1 and", "a field name was expected at position 13"},
        {"(Cena < 1", "')' was expected at position 10"},
        {"Cena < 'abc", "unclosed quoted text at position 8"},
        {"Cena << 1", "a number or a quoted text was expected at position 7"},
        {"< 1", "a field name was expected at position 1"},
        {"Cena < 1)", "unexpected ')' at position 9"},
        {"Cena < Kol", "a number or a quoted text was expected at position 8"},
        {"1 < 2", "a field name was expected at position 5"},
        {"Cena < 1 Kol > 2", "unexpected 'Kol' at position 10"},
        {"Cena < 1 or or Kol > 1", "a field name was expected at position 13"},
        {"and < 1", "a field name was expected at position 1"},
        {"not", "a field name was expected at position 4"},
        {"()", "a field name was expected at position 2"},
        {"\"Cena < 1", "unclosed quoted name at position 1"},
        {"Cena # 1", "unexpected character '#' at position 6"},
        {"Cena < 1.", "unexpected character '.' at position 9"},
        {"Cena < %1", "unexpected character '%' at position 8"},
        {"Цена ≤ 1", "unexpected character '≤' at position 6"},
    };
    for (const auto& [text, problem] : cases) {
        const QString source = QString::fromUtf8(text);
        SCOPED_TRACE(text);
        // The two-argument arg() fills both places in one pass. Chained calls would also replace
        // the %1 that the source "Cena < %1" brings in.
        EXPECT_EQ(errorOf([&] { FilterExpression::parse(source); }),
                  QStringLiteral("Invalid filter expression '%1': %2").arg(source, QString::fromUtf8(problem)));
    }
}

TEST(FilterExpression, limitsNesting)
{
    const auto nested = [](int depth) {
        return QString("(").repeated(depth) + "Kol = 1" + QString(")").repeated(depth);
    };
    EXPECT_FALSE(FilterExpression::parse(nested(100)).isEmpty());
    // The position is that of the first bracket over the limit, the 101st character.
    EXPECT_TRUE(errorOf([&] { FilterExpression::parse(nested(101)); })
                    .endsWith("the expression is nested too deeply at position 101"));
    // Each "not " takes four characters, so the 101st starts at 4 * 100 + 1 = 401.
    EXPECT_TRUE(errorOf([&] { FilterExpression::parse(QString("not ").repeated(101) + "Kol = 1"); })
                    .endsWith("the expression is nested too deeply at position 401"));
}

// Nesting counts the and/or/not levels of the parsed expression, not the parentheses.
TEST(FilterExpression, limitsTheNestingOfConditions)
{
    // Read from the class, so this test follows a change of the constant. The test above has its
    // numbers written out and would need editing.
    const int limit = FilterExpression::maxNesting;
    const auto nots = [](int count) { return QString("not ").repeated(count) + "Kol = 1"; };
    EXPECT_FALSE(FilterExpression::parse(nots(limit)).isEmpty());
    EXPECT_EQ(errorOf([&] { FilterExpression::parse(nots(limit + 1)); }),
              QStringLiteral("Invalid filter expression '%1': the expression is nested too deeply at position %2")
                  .arg(nots(limit + 1))
                  .arg(4 * limit + 1));

    // "Kol = 1 and (Kol = 2 or (Kol = 3 and (...)))": every group is one level.
    const auto groups = [](int levels) {
        // Built from the inside out: groups(2) is "Kol = 2 or (Kol = 1 and (Kol = 0))". The
        // operators alternate so that no group sits directly inside one with the same operator. A
        // text of n levels holds n + 1 conditions, so maxConditions must be larger than maxNesting
        // for these to parse.
        QString text = "Kol = 0";
        for (int level = 1; level <= levels; ++level)
            text = QStringLiteral("Kol = %1 %2 (%3)").arg(level).arg(level % 2 ? "and" : "or", text);
        return text;
    };
    EXPECT_FALSE(FilterExpression::parse(groups(limit)).isEmpty());
    // The last '(' holds only "Kol = 0" and adds no level, so the search below steps back to the
    // one before it. The index found is zero-based, hence the + 1 in the expected position.
    const QString tooDeep = groups(limit + 1);
    const QString message = errorOf([&] { FilterExpression::parse(tooDeep); });
    // The innermost group, "(Kol = 1 and (Kol = 0))", is the level too many.
    const qsizetype innermost = tooDeep.lastIndexOf(u'(', tooDeep.lastIndexOf(u'(') - 1);
    EXPECT_TRUE(message.endsWith("the expression is nested too deeply at position " + QString::number(innermost + 1)))
        << message.toStdString();

    // Parentheses around one condition, or around a whole group, add no level.
    const QString wrapped = QString("(").repeated(60) + groups(limit) + QString(")").repeated(60);
    // At "Kol = 0" there are 60 + limit brackets open, and the text still parses.
    EXPECT_FALSE(FilterExpression::parse(wrapped).isEmpty());
}

TEST(FilterExpression, limitsTheNumberOfConditions)
{
    const int limit = FilterExpression::maxConditions;
    // chain(3, " or ") gives "Kol = 0 or Kol = 1 or Kol = 2". With " or not " every condition but
    // the first is negated, which must not change the count.
    const auto chain = [](int count, const char* op) {
        QStringList conditions;
        for (int i = 0; i < count; ++i)
            conditions << QStringLiteral("Kol = %1").arg(i);
        return conditions.join(QString::fromLatin1(op));
    };
    for (const char* op : {" or ", " and ", " or not "}) {
        SCOPED_TRACE(op);
        const FilterExpression filter = FilterExpression::parse(chain(limit, op));
        // Each condition contributes exactly one parameter, so the parameter count shows that none
        // was dropped or merged.
        EXPECT_EQ(FilterSql::compile(filter, priceListField).params.size(), limit);
        const QString text = chain(limit + 1, op);
        const QString message = errorOf([&] { FilterExpression::parse(text); });
        // The error points at the field name of the first condition over the limit, not at the
        // operator before it.
        EXPECT_TRUE(message.endsWith(QStringLiteral("too many conditions (a filter can hold at most %1) at position %2")
                                         .arg(limit)
                                         .arg(text.lastIndexOf(QStringLiteral("Kol")) + 1)))
            << message.toStdString();
    }
}

// The compiled fragment of any filter within the limits, with the conditions a row query
// adds, stays below what this SQLite evaluates (the limits are those of the library the
// program runs with, read from a connection).
TEST(FilterExpression, theLimitsStayBelowThoseOfSqlite)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // A new limit of -1 leaves the setting unchanged and just returns its current value.
    const int exprDepth = sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, -1);
    const int variables = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    sqlite3_close(db);
    // Counted once towards the tree height and once towards the parameters, so it assumes at most
    // one placeholder for each added condition.
    constexpr int rowQueryConditions = 20;  // range and lookup conditions ANDed to a filter
    // Height of the tree: at most conditions + nesting + 1, plus one per added condition.
    EXPECT_LT(FilterExpression::maxConditions + FilterExpression::maxNesting + 1 + rowQueryConditions, exprDepth);
    EXPECT_LT(FilterExpression::maxConditions + rowQueryConditions, variables);
    // Parameters: never more than the oldest default, SQLITE_MAX_VARIABLE_NUMBER 999.
    EXPECT_LT(FilterExpression::maxConditions + rowQueryConditions, 999);
}

// An error quotes at most the first 200 characters of the filter.
TEST(FilterExpression, anErrorQuotesTheStartOfALongFilterOnly)
{
    QString text = QString("Kol = 1 or ").repeated(40) + "Kol = ";  // 446 characters
    const QString message = errorOf([&] { FilterExpression::parse(text); });
    // The quote is cut at 200 characters, but the position still refers to the whole text: 446 + 1
    // = 447.
    EXPECT_EQ(message, QStringLiteral("Invalid filter expression '%1...': a number or a quoted text was expected at position %2")
                           .arg(text.left(200))
                           .arg(text.size() + 1));

    // Exactly 200 characters are quoted whole; a character outside the BMP is never cut in two.
    const QString exact = QString("Cena < 1 ").repeated(22) + "Cena <<";  // 205
    // 22 repeats of 9 characters make 198, so the cut text ends in "Ce". The quote mark and colon
    // directly after it prove that no dots were added.
    EXPECT_TRUE(errorOf([&] { FilterExpression::parse(exact.left(200)); })
                    .startsWith("Invalid filter expression '" + exact.left(200) + "':"));
    // QString counts UTF-16 units, and the wide character takes units 200 and 201. A cut after 200
    // would keep half of it, so just the 199 x's are quoted.
    const QString wide = QString("x").repeated(199) + QString::fromUtf8("𝔸") + " < 1";
    EXPECT_TRUE(errorOf([&] { FilterExpression::parse(wide); })
                    .startsWith("Invalid filter expression '" + QString("x").repeated(199) + "...':"));
}

TEST(FilterExpression, compileRejectsUnknownFieldsAndMismatchedTypes)
{
    // Errors from compile carry neither the filter text nor a position. Quoting turns a keyword
    // into a name, so "and" in quotes passes the parser and fails at the lookup. Quoted text
    // compared with a numeric field must be a number as a whole, which rules out '1x', '1.' and
    // ''.
    const std::pair<const char*, const char*> cases[] = {
        {"Nichego < 1", "Field 'Nichego' not found"},
        {"Kol = 1 or \"and\" = 2", "Field 'and' not found"},
        {"Cena = 'abc'", "Type mismatch in expression"},
        {"Kol < '1x'", "Type mismatch in expression"},
        {"Kol = ''", "Type mismatch in expression"},
        {"Kategor = 'a' and Id_kategor = '1.'", "Type mismatch in expression"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        // Parsed outside errorOf because these texts are well formed; a syntax error here would
        // escape and fail the test instead of being compared.
        const FilterExpression filter = FilterExpression::parse(QString::fromUtf8(text));
        EXPECT_EQ(errorOf([&] { FilterSql::compile(filter, priceListField); }), QString::fromUtf8(message));
    }
}

namespace {

// An in-memory price list, with a sort key column as the table files keep one.
class PriceListDb : public ::testing::Test {
protected:
    struct Row {
        int id;
        const char* kategor;  // null for a null field
        std::optional<double> cena;
        std::optional<int> idKategor;
    };

    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        // Only some of the fields priceListField knows have a column here, so a filter on Kol, for
        // example, compiles but cannot be prepared.
        exec("CREATE TABLE t (Id INTEGER PRIMARY KEY, Kategor TEXT, Kategor_key TEXT, "
             "Cena REAL, Id_kategor INTEGER)");
        // Rows 1 and 7 differ in the case of one letter, prices 0.99 and 1.0 lie on either side of
        // "Cena < 1", and row 5 is null in every field but its Id. Ё has a lower code point than
        // the other Russian letters, so row 3 reveals a plain code point order.
        const Row rows[] = {
            {1, "Витамины", 0.5, 1},
            {2, "Анальгетики", 1.0, 2},
            {3, "Ёмкости", 2.5, 3},
            {4, "Жаропонижающие", 0.99, 4},
            {5, nullptr, std::nullopt, std::nullopt},
            {6, "Aqua", 3.0, 5},
            {7, "витамины", 0.7, 1},
        };
        for (const Row& row : rows) {
            sqlite3_stmt* insert = prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?)");
            sqlite3_bind_int(insert, 1, row.id);
            // Parameters left unbound are NULL in SQLite, so a missing name leaves both the text
            // and its sort key null.
            if (row.kategor) {
                const QString kategor = QString::fromUtf8(row.kategor);
                bind(insert, 2, kategor);
                bind(insert, 3, engine::sortKey(kategor, false));
            }
            if (row.cena)
                sqlite3_bind_double(insert, 4, *row.cena);
            if (row.idKategor)
                sqlite3_bind_int(insert, 5, *row.idKategor);
            EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_finalize(insert);
        }
    }

    // sqlite3_close refuses to close while statements are still open, so every prepared statement
    // has to be finalized before this.
    void TearDown() override { sqlite3_close(db_); }

    // The text must hold at least one condition, since a blank filter would leave WHERE with
    // nothing after it. Ordering by Id lets the result be compared directly with an ascending
    // list.
    std::vector<int> select(const char* filterText)
    {
        const FilterSql sql = FilterSql::compile(FilterExpression::parse(QString::fromUtf8(filterText)), priceListField);
        sqlite3_stmt* query = prepare("SELECT Id FROM t WHERE " + sql.where.toUtf8() + " ORDER BY Id");
        // prepare has already recorded the failure.
        if (!query)
            return {};
        // Values are listed in the order of their placeholders, and SQLite numbers parameters from
        // 1, so sql.params[0] goes to parameter 1.
        for (qsizetype i = 0; i < sql.params.size(); ++i)
            bind(query, int(i + 1), sql.params[i]);
        std::vector<int> ids;
        while (sqlite3_step(query) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int(query, 0));
        sqlite3_finalize(query);
        return ids;
    }

private:
    void exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK); }

    // The caller owns the statement and must finalize it; it is null when the SQL does not
    // compile. EXPECT is used because ASSERT works only in functions returning void.
    sqlite3_stmt* prepare(const QByteArray& sql)
    {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.constData(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_) << " in " << sql.constData();
        return statement;
    }

    static void bind(sqlite3_stmt* statement, int index, const QVariant& value)
    {
        // Only LongLong and Double are bound as numbers. A plain int would reach the default
        // branch and be bound as text, so integer parameters need to be qlonglong. Stored and
        // searched sort keys both pass through here, so they are bound alike.
        switch (value.typeId()) {
        case QMetaType::LongLong:
            sqlite3_bind_int64(statement, index, value.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(statement, index, value.toDouble());
            break;
        default:
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because the
            // UTF-8 buffer is a temporary that is gone after this call.
            sqlite3_bind_text(statement, index, value.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        }
    }

    sqlite3* db_ = nullptr;
};

}  // namespace

TEST_F(PriceListDb, compiledFiltersSelectTheRightRows)
{
    // A comparison with NULL is neither true nor false, so row 5 is missing even from the <> case.
    // Row 7 does appear there, because its key differs from that of 'Витамины' by case. "Kategor <
    // 'Г'" includes Aqua, as Latin letters sort before Russian ones.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"Cena < 1", {1, 4, 7}},
        {"1 <= Cena", {2, 3, 6}},
        {"not Cena < 1", {2, 3, 6}},  // the row with no price satisfies neither
        {"Id_kategor <> 3 and Cena >= 1", {2, 6}},
        {"Id_kategor = 1 or Kategor = 'Aqua'", {1, 6, 7}},
        // Russian order, not code point order: "Ё" sorts as "Е", lowercase beside uppercase
        {"Kategor > 'Е'", {3, 4}},
        {"Kategor < 'Г'", {1, 2, 6, 7}},
        {"Kategor = 'Витамины'", {1}},
        {"Kategor <> 'Витамины'", {2, 3, 4, 6, 7}},
        // the quote is part of the text, never of the SQL
        {"Kategor = 'x'' or 1=1 --'", {}},
        {"Kategor = 'x'' or ''1''=''1'", {}},
    };
    for (const auto& [text, ids] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(select(text), ids);
    }
}
