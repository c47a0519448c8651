/*
 * Runs values, parameters and table names through a PostgreSQL server and checks what comes back
 * through PgParams, PgConnection and PgResult. The main test walks a table of typed values: bind()
 * turns each one into a parameter, the fixture's connection stores and selects it, and
 * expectValue() reads it with the getter for that type. The other tests cover empty text, text
 * refused at binding, reads with an unsuitable getter, and quoted names. The tests share the
 * connection db_, the schema name schema_ and qualified(), which builds the table names put into
 * the SQL.
 */
#include "ServerFixture.h"

#include "engine/dataset/EngineError.h"
#include "engine/storage/postgres/PgParams.h"

#include <QVariant>
#include <cmath>
#include <limits>

using engine::EngineError;
using engine::PgConnection;
using engine::PgParams;
using engine::PgResult;
using engine::PgStatement;

namespace {

using Format = PgConnection::Format;

struct RoundTrip {
    // Goes into CREATE TABLE as it stands and also picks the branch in bind() and expectValue(),
    // so the spelling matters: "smallint" would be handled as text, while "int2" is not.
    const char* type;  // the column's SQL type
    QVariant value;    // null QVariant: SQL null
};

const double kInf = std::numeric_limits<double>::infinity();

// The entries sit at the edges of each type: integer limits, the largest and the smallest
// subnormal double, negative zero, infinities and NaN. A QVariant holding QString() is still
// valid, so that row means empty text, while QVariant() means SQL null. The first bytea value
// passes its length 6 because it starts with a zero byte, which would otherwise end it at once.
const RoundTrip kRoundTrips[] = {
    {"int2", QVariant::fromValue(qint16(-32768))},
    {"int2", QVariant::fromValue(qint16(32767))},
    {"int4", QVariant::fromValue(qint32(std::numeric_limits<qint32>::min()))},
    {"int4", QVariant::fromValue(qint32(-1))},
    {"int8", QVariant::fromValue(std::numeric_limits<qint64>::min())},
    {"int8", QVariant::fromValue(std::numeric_limits<qint64>::max())},
    {"float8", 0.1},
    {"float8", -0.0},
    {"float8", 1234.5678},
    {"float8", 1.7976931348623157e308},
    {"float8", 4.9406564584124654e-324},
    {"float8", kInf},
    {"float8", -kInf},
    {"float8", std::numeric_limits<double>::quiet_NaN()},
    {"text", QString()},
    {"text", QStringLiteral("Анальгин «ультра» ёЁ 😀 'quote' \"double\" \\ back")},
    {"varchar(40)", QStringLiteral("Ёжик")},
    {"bytea", QByteArray("\0\x01\xfe\xff'\\", 6)},
    {"bytea", QByteArray("")},
    {"bool", true},
    {"bool", false},
    {"int4", QVariant()},
    {"text", QVariant()},
    {"bytea", QVariant()},
};

// A type without its own branch, such as varchar(40), is bound as text. A new type that needs
// another representation must get a branch both here and in expectValue().
void bind(PgParams& params, const char* type, const QVariant& value)
{
    // Wrapped so that == compares characters; two const char* would compare addresses.
    const QByteArray t(type);
    // Validity is checked before the type, since an invalid QVariant would convert to 0, false or
    // an empty string and lose the null.
    if (!value.isValid())
        params.addNull();
    else if (t == "int2")
        params.addInt16(value.value<qint16>());
    else if (t == "int4")
        params.addInt32(value.value<qint32>());
    else if (t == "int8")
        params.addInt64(value.value<qint64>());
    else if (t == "float8")
        params.addFloat8(value.toDouble());
    else if (t == "bytea")
        params.addBytes(value.toByteArray());
    else if (t == "bool")
        params.addBool(value.toBool());
    else
        params.addText(value.toString());
}

void expectValue(const PgResult& result, const char* type, const QVariant& expected)
{
    const QByteArray t(type);
    if (!expected.isValid()) {
        EXPECT_TRUE(result.isNull(0, 0));
        return;
    }
    // A fatal assertion leaves only this helper; the caller's loop goes on with the next format.
    ASSERT_FALSE(result.isNull(0, 0));
    if (t == "int2") {
        EXPECT_EQ(result.int16(0, 0), expected.value<qint16>());
    } else if (t == "int4") {
        EXPECT_EQ(result.int32(0, 0), expected.value<qint32>());
    } else if (t == "int8") {
        EXPECT_EQ(result.int64(0, 0), expected.value<qint64>());
    } else if (t == "float8") {
        const double got = result.float8(0, 0);
        const double want = expected.toDouble();
        // NaN is unequal even to itself, so it needs its own check.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(got, want);
            // -0.0 == 0.0 holds, so only the sign bit shows whether negative zero kept its sign.
            EXPECT_EQ(std::signbit(got), std::signbit(want));
        }
    } else if (t == "bytea") {
        EXPECT_EQ(result.bytes(0, 0), expected.toByteArray());
    } else if (t == "bool") {
        EXPECT_EQ(result.boolean(0, 0), expected.toBool());
    } else {
        EXPECT_EQ(result.text(0, 0), expected.toString());
    }
}

}  // namespace

using PgRoundTrip = ServerFixture;

// Every value goes in bound (binary for numbers) through a prepared INSERT and comes back
// the same, read from text and from binary results alike.
TEST_F(PgRoundTrip, everyTypeComesBackUnchangedInBothResultFormats)
{
    int caseNumber = 0;
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(std::string(c.type) + " case " + std::to_string(caseNumber));
        // The increment comes after the trace has used the number, so trace and table agree: the
        // third entry is "int4 case 2" in table v2.
        const QString table = qualified(QStringLiteral("v%1").arg(caseNumber++));
        db_->exec(QStringLiteral("CREATE TABLE %1 (v %2)").arg(table, QLatin1String(c.type)));
        PgParams params;
        bind(params, c.type, c.value);
        db_->exec(QStringLiteral("INSERT INTO %1 VALUES ($1)").arg(table), params);
        for (Format format : {Format::Text, Format::Binary}) {
            SCOPED_TRACE(format == Format::Text ? "text result" : "binary result");
            const PgResult result = db_->exec(QStringLiteral("SELECT v FROM %1").arg(table), PgParams(), format);
            // expectValue() reads row 0, so the row must exist first.
            ASSERT_EQ(result.rows(), 1);
            expectValue(result, c.type, c.value);
        }
    }
}

TEST_F(PgRoundTrip, emptyTextStaysEmptyAndIsNotNull)
{
    PgParams params;
    params.addText(QString());
    // One bound parameter is used twice: column 0 tells whether the server saw a null, column 1
    // returns the text itself.
    const PgResult result = db_->exec(QStringLiteral("SELECT $1::text IS NULL, $1::text"), params);
    EXPECT_FALSE(result.boolean(0, 0));
    EXPECT_EQ(result.text(0, 1), QString());
}

// libpq sends text parameters up to their first NUL: such a text must be refused, not cut.
TEST_F(PgRoundTrip, textTheServerCannotHoldIsRefusedBeforeSending)
{
    // The second text holds a lone surrogate, half of a UTF-16 pair, which has no valid UTF-8
    // form.
    const QString cases[] = {QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), QString(QChar(0xD800)) + "x"};
    for (const QString& text : cases) {
        PgParams params;
        // The exception is expected from addText() itself, so no statement is ever run with such
        // text.
        EXPECT_THROW(params.addText(text), EngineError);
    }
    PgParams asText;
    EXPECT_THROW(asText.addAsText(QStringLiteral("4") + QChar(0) + QStringLiteral("2"), 23), EngineError);
}

TEST_F(PgRoundTrip, readingAValueAsTheWrongKindThrows)
{
    struct WrongRead {
        const char* sql;
        int reader;  // 0 int16, 1 int32, 2 text-as-int, 3 null as int, 4 float as text
    };
    // The first two values do not fit the getter: 40000 is above the int16 maximum of 32767, and
    // 5000000000 is above the int32 maximum of 2147483647. They must throw, not wrap around.
    const WrongRead cases[] = {
        {"SELECT 40000::int4", 0},
        {"SELECT 5000000000::int8", 1},
        {"SELECT 'abc'::text", 2},
        {"SELECT NULL::int4", 3},
        {"SELECT 1.5::float8", 4},
    };
    for (const WrongRead& c : cases) {
        for (Format format : {Format::Text, Format::Binary}) {
            SCOPED_TRACE(c.sql);
            const PgResult result = db_->exec(QString::fromUtf8(c.sql), PgParams(), format);
            switch (c.reader) {
            case 0: EXPECT_THROW(result.int16(0, 0), EngineError); break;
            case 1: EXPECT_THROW(result.int32(0, 0), EngineError); break;
            case 2: EXPECT_THROW(result.int64(0, 0), EngineError); break;
            case 3: EXPECT_THROW(result.int32(0, 0), EngineError); break;
            // A float8 must be refused by text() even in the text format, where the value does
            // arrive as characters.
            default: EXPECT_THROW(result.text(0, 0), EngineError); break;
            }
        }
    }
}

// A name the program gives its tables, quoted: dots, quotes, case, Cyrillic, a keyword.
TEST_F(PgRoundTrip, quotedIdentifiersKeepTheProgramsNames)
{
    const QString names[] = {QStringLiteral("lek_list.DB"), QStringLiteral("Kategor2.db"),
                             QStringLiteral("a\"b\"\"c"), QStringLiteral("Склад 2.db"), QStringLiteral("select")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString table = qualified(name);
        // The column name is quoted because PostgreSQL folds unquoted names to lower case.
        db_->exec(QStringLiteral("CREATE TABLE %1 (\"Lek_id\" int4)").arg(table));
        PgParams row;
        row.addInt32(76);
        db_->exec(QStringLiteral("INSERT INTO %1 VALUES ($1)").arg(table), row);
        // The unquoted alias puts a decoy lek_id with value 1 in column 0. A lookup that ignored
        // case could stop there and read 1 instead of 76.
        const PgResult rows = db_->exec(QStringLiteral("SELECT 1 AS lek_id, \"Lek_id\" FROM %1").arg(table));
        ASSERT_EQ(rows.column("Lek_id"), 1);  // by its exact case, as the program names it
        EXPECT_EQ(rows.int32(0, rows.column("Lek_id")), 76);
        PgParams lookup;
        // Here the name is bound as plain data, without quoting, and compared with the catalog. A
        // count of 1 shows that the table is stored under exactly that name, inner quotes
        // included.
        lookup.addText(schema_).addText(name);
        const PgResult listed = db_->exec(
            QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = $1 AND tablename = $2"), lookup);
        EXPECT_EQ(listed.int64(0, 0), 1);
    }
}
