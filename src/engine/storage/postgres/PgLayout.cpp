/*
 * Builds the SQL text and the parameters that store a table's fields in PostgreSQL, and reads
 * result columns back into values; it runs no statement itself. A text field takes three places in
 * a row: the value, its case-sensitive key, its case-insensitive key. The statements that create
 * and fill the table, the binding of a row and the list of expected columns all rely on that same
 * order, so a change to one has to be made in the others. Index definitions go through stored()
 * before their name, columns or uniqueness are worked out. The constructor checks nothing:
 * validate() is a separate step.
 */
#include "PgLayout.h"

#include "PgParams.h"
#include "PgResult.h"
#include "PgTypes.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/LayoutRules.h"
#include "engine/storage/SqlIdentifier.h"

#include <QCryptographicHash>

namespace engine {

namespace {

// The names are spelled as format_type writes them ("character varying(20)", not "varchar(20)"),
// because expectedColumns() hands the same text on for comparison with the server's description.
// UInt16 needs integer, as smallint ends at 32767.
QString sqlType(const FieldDef& field)
{
    switch (field.type) {
    case FieldType::Int16:
        return QStringLiteral("smallint");
    case FieldType::UInt16:
    case FieldType::Int32:
        return QStringLiteral("integer");
    case FieldType::Text:
        return QStringLiteral("character varying(%1)").arg(field.size);
    case FieldType::Money:
        return QStringLiteral("double precision");
    }
    return {};
}

// Counts UTF-8 bytes, not characters: 31 times "ä" is 62 bytes and passes, 32 times is 64 and is
// refused.
void checkNameLength(const QString& name)
{
    if (name.toUtf8().size() > PgLayout::maxNameBytes) {
        throw EngineError(QStringLiteral("Name too long for the database server: '%1' (at most %2 bytes)")
                              .arg(name)
                              .arg(PgLayout::maxNameBytes));
    }
}

}  // namespace

PgLayout::PgLayout(QString table, QString tableName, QList<FieldDef> fields)
    : table_(std::move(table)), tableName_(std::move(tableName)), fields_(std::move(fields))
{
}

void PgLayout::validate(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes)
{
    layoutrules::validate(fields, indexes);
    // The schema's own tables and functions are named "lorvak$...".
    if (tableName.isEmpty() || tableName.contains(QChar(0)) || tableName.startsWith(QLatin1String("lorvak$")))
        throw EngineError(QStringLiteral("Invalid table name: '%1'").arg(tableName));
    checkNameLength(tableName);
    // A text field is measured by the name of its case-insensitive key column, which is longer
    // than the field's own, so the derived column fits too. Index names need no check here, since
    // serverName() shortens them.
    for (const FieldDef& field : fields)
        checkNameLength(field.type == FieldType::Text ? layoutrules::keyColumnName(field.name, true) : field.name);
}

// Index "ByCity" of table "list.DB" becomes "list.DB$i$ByCity", and the primary key "list.DB$pk".
// The "$i$" keeps an index that is itself called "pk" apart from the primary key.
QString PgLayout::sqlIndexName(const QString& tableName, const IndexDef& index)
{
    const IndexDef kept = stored(index);
    return serverName(tableName + (kept.name.isEmpty() ? QStringLiteral("$pk") : QStringLiteral("$i$") + kept.name));
}

QString PgLayout::idKeyName(const QString& tableName)
{
    return serverName(tableName + QStringLiteral("$id"));
}

QString PgLayout::serverName(const QString& whole)
{
    if (whole.toUtf8().size() <= maxNameBytes)
        return whole;
    // Cut to whole characters, then told apart by a hash of the full name.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(whole.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    QString prefix = whole;
    // The limit is 63 - 1 - 12 = 50 bytes for the prefix, leaving room for "$" and 12 hash digits:
    // a 70-letter ASCII name keeps its first 50 letters and ends up at exactly 63 bytes. A
    // surrogate pair is dropped as a whole, as half of one is not a valid character.
    while (prefix.toUtf8().size() > maxNameBytes - 1 - hash.size())
        prefix.chop(prefix.size() >= 2 && prefix.at(prefix.size() - 1).isLowSurrogate() ? 2 : 1);
    return prefix + u'$' + hash;
}

// Either sign of a primary key, the empty name or the flag, brings about the other, so later code
// may test just one. Applying it twice changes nothing, which lets the methods here pass on an
// already converted index.
IndexDef PgLayout::stored(IndexDef index)
{
    if (index.name.isEmpty() || index.options.testFlag(IndexOption::Primary)) {
        index.name.clear();
        index.options |= IndexOption::Primary;
    }
    return index;
}

int PgLayout::fieldIndex(const QString& name) const
{
    return layoutrules::fieldIndex(fields_, name);
}

std::vector<int> PgLayout::indexFields(const IndexDef& index) const
{
    return layoutrules::indexFields(fields_, index);
}

// Called before fields_ is indexed by a caller's number, because QList's operator[] does not
// report a bad index in a release build.
void PgLayout::checkField(int field) const
{
    if (field < 0 || field >= fields_.size())
        throw EngineError(QStringLiteral("Field number %1 out of range").arg(field));
}

QString PgLayout::column(int field) const
{
    checkField(field);
    return quoteIdentifier(fields_[field].name);
}

QString PgLayout::keyColumn(int field, bool caseInsensitive) const
{
    checkField(field);
    return quoteIdentifier(layoutrules::keyColumnName(fields_[field].name, caseInsensitive));
}

QString PgLayout::compareColumnName(int field, bool caseInsensitive) const
{
    checkField(field);
    const QString& name = fields_[field].name;
    // Numbers are compared in their own column, so letter case plays no part. For text the
    // suffixes must give the same names as layoutrules::keyColumnName(), under which
    // createTableSql() makes the columns.
    if (fields_[field].type != FieldType::Text)
        return name;
    return name + (caseInsensitive ? QStringLiteral("$ikey") : QStringLiteral("$key"));
}

QString PgLayout::compareColumn(int field, bool caseInsensitive) const
{
    return quoteIdentifier(compareColumnName(field, caseInsensitive));
}

QString PgLayout::valueColumns() const
{
    QStringList columns;
    for (int i = 0; i < fields_.size(); ++i)
        columns << column(i);
    return columns.join(QStringLiteral(", "));
}

QString PgLayout::createTableSql() const
{
    // GENERATED ALWAYS makes the server refuse a row id supplied by an ordinary INSERT, which is
    // why the insert statements leave that column out.
    QStringList columns{QStringLiteral("%1 bigint GENERATED ALWAYS AS IDENTITY CONSTRAINT %2 PRIMARY KEY")
                            .arg(QLatin1String(idColumn), quoteIdentifier(idKeyName(tableName_)))};
    for (int i = 0; i < fields_.size(); ++i) {
        const FieldDef& field = fields_[i];
        QString definition = column(i) + u' ' + sqlType(field);
        if (field.required)
            definition += QStringLiteral(" NOT NULL");
        // The column type would also take negative and larger numbers. A null passes a CHECK, so
        // an optional field may still be empty.
        if (field.type == FieldType::UInt16)
            definition += QStringLiteral(" CHECK (%1 BETWEEN 0 AND 65535)").arg(column(i));
        columns << definition;
        if (field.type == FieldType::Text) {
            columns << keyColumn(i, false) + QStringLiteral(" text COLLATE \"C\"")
                    << keyColumn(i, true) + QStringLiteral(" text COLLATE \"C\"");
        }
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table_, columns.join(QStringLiteral(", ")));
}

bool PgLayout::isUnique(const IndexDef& index)
{
    // A primary key counts as unique even when its Unique flag is not set.
    const IndexDef kept = stored(index);
    return kept.options.testFlag(IndexOption::Primary) || kept.options.testFlag(IndexOption::Unique);
}

// A non-unique index ends with the row id, so that it serves the order "keys, then row id".
QStringList PgLayout::indexColumnNames(const IndexDef& index) const
{
    const IndexDef kept = stored(index);
    const bool caseInsensitive = kept.options.testFlag(IndexOption::CaseInsensitive);
    QStringList columns;
    // A case-insensitive, non-unique index on text field City and integer field Zip gives
    // "City$ikey", "Zip", "$id".
    for (const int field : indexFields(kept))
        columns << compareColumnName(field, caseInsensitive);
    if (!isUnique(kept))
        columns << QStringLiteral("$id");
    return columns;
}

// NULL comes first in an ascending order and last in a descending one, as in the folder store.
QString PgLayout::createIndexSql(const IndexDef& index, const QString& sqlName) const
{
    const IndexDef kept = stored(index);
    // Both null placements are written out because PostgreSQL's defaults are the opposite: nulls
    // last when ascending, first when descending.
    const QString direction = kept.options.testFlag(IndexOption::Descending) ? QStringLiteral(" DESC NULLS LAST")
                                                                             : QStringLiteral(" ASC NULLS FIRST");
    QStringList columns;
    // The row id gets no direction and so stays ascending even in a descending index: rows with
    // equal keys come in row id order either way. No field can be mistaken for it, as field names
    // hold no "$".
    for (const QString& name : indexColumnNames(kept))
        columns << quoteIdentifier(name) + (name == QLatin1String("$id") ? QString() : direction);
    // A unique index carries the row id beside its key, so that the row list in its order is
    // read from the index alone.
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)%5")
        .arg(isUnique(kept) ? QStringLiteral("UNIQUE ") : QString(), quoteIdentifier(sqlName), table_,
             columns.join(QStringLiteral(", ")),
             isUnique(kept) ? QStringLiteral(" INCLUDE (%1)").arg(QLatin1String(idColumn)) : QString());
}

QVariant PgLayout::compareValue(int field, const QVariant& value, bool caseInsensitive) const
{
    checkField(field);
    return layoutrules::compareValue(fields_[field], value, caseInsensitive);
}

void PgLayout::bind(PgParams& params, int field, const QVariant& value) const
{
    checkField(field);
    switch (fields_[field].type) {
    case FieldType::Text:
        value.isNull() ? params.addNull(pgtype::Text) : params.addText(value.toString());
        return;
    case FieldType::Money:
        value.isNull() ? params.addNull(pgtype::Float8) : params.addFloat8(value.toDouble());
        return;
    // The three integer types all go as 64-bit parameters, whatever the width of their column.
    default:
        value.isNull() ? params.addNull(pgtype::Int8) : params.addInt64(value.toLongLong());
        return;
    }
}

// A text field's compare value is text again and a number's stays a number, so bind() can choose
// the parameter type by the field alone.
void PgLayout::bindCompare(PgParams& params, int field, const QVariant& value, bool caseInsensitive) const
{
    bind(params, field, compareValue(field, value, caseInsensitive));
}

QString PgLayout::insertSql() const
{
    QStringList columns;
    for (int i = 0; i < fields_.size(); ++i) {
        columns << column(i);
        if (fields_[i].type == FieldType::Text)
            columns << keyColumn(i, false) << keyColumn(i, true);
    }
    // The marks are numbered by column, not by field: an integer field followed by a text field
    // gives $1 for the number and $2 to $4 for the text and its two keys, just as insertParams()
    // binds them.
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("$%1").arg(i + 1);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
        .arg(table_, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), QLatin1String(idColumn));
}

int PgLayout::insertParamCount() const
{
    int count = 0;
    for (const FieldDef& field : fields_)
        count += field.type == FieldType::Text ? 3 : 1;
    return count;
}

// With four parameters a row, two rows use $1 to $4 and $5 to $8, so insertParams() is called once
// for each row on the same PgParams. `rows` must be at least 1, and rows times insertParamCount()
// must stay within the 65535 parameters PostgreSQL's protocol allows. Unlike insertSql(), it
// returns no row ids.
QString PgLayout::insertManySql(int rows) const
{
    QStringList columns;
    for (int i = 0; i < fields_.size(); ++i) {
        columns << column(i);
        if (fields_[i].type == FieldType::Text)
            columns << keyColumn(i, false) << keyColumn(i, true);
    }
    QStringList tuples;
    int mark = 0;
    for (int row = 0; row < rows; ++row) {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("$%1").arg(++mark);
        tuples << u'(' + marks.join(QStringLiteral(", ")) + u')';
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(table_, columns.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")));
}

void PgLayout::insertParams(PgParams& params, const QVariantList& values) const
{
    // Checked before the first bind, so a row of the wrong length leaves `params` untouched.
    if (values.size() != fields_.size()) {
        throw EngineError(
            QStringLiteral("A row needs %1 values, %2 given").arg(fields_.size()).arg(values.size()));
    }
    for (int i = 0; i < fields_.size(); ++i) {
        bind(params, i, values[i]);
        if (fields_[i].type == FieldType::Text) {
            bindCompare(params, i, values[i], false);
            bindCompare(params, i, values[i], true);
        }
    }
}

// `column` is the place in the result and `field` the number in the layout; they differ as soon as
// a query selects something else ahead of the fields. An SQL null becomes an invalid QVariant.
QVariant PgLayout::readValue(const PgResult& result, int row, int column, int field) const
{
    if (result.isNull(row, column))
        return {};
    switch (fields_[field].type) {
    case FieldType::Text:
        return result.text(row, column);
    case FieldType::Money:
        return result.float8(row, column);
    default:
        // 32 bits hold every integer type here, UInt16's 65535 included.
        return result.int32(row, column);
    }
}

QVariant PgLayout::readCompare(const PgResult& result, int row, int column, int field) const
{
    if (result.isNull(row, column))
        return {};
    switch (fields_[field].type) {
    case FieldType::Text:
        return result.text(row, column);
    case FieldType::Money:
        return result.float8(row, column);
    default:
        return result.int64(row, column);
    }
}

// Has to mirror createTableSql() column by column. The key columns are nullable even when their
// field is required, since the table is created without NOT NULL on them.
std::vector<PgLayout::Column> PgLayout::expectedColumns() const
{
    std::vector<Column> columns{{QStringLiteral("$id"), QStringLiteral("bigint"), true, QString()}};
    for (const FieldDef& field : fields_) {
        columns.push_back({field.name, sqlType(field), field.required, QString()});
        if (field.type == FieldType::Text) {
            for (const bool caseInsensitive : {false, true}) {
                columns.push_back({layoutrules::keyColumnName(field.name, caseInsensitive), QStringLiteral("text"), false,
                                   QStringLiteral("C")});
            }
        }
    }
    return columns;
}

}  // namespace engine
