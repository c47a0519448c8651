#pragma once

#include "engine/dataset/FieldType.h"
#include "engine/dataset/IndexDef.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace engine {

class PgParams;
class PgResult;

// How a table's fields map onto its table on the server. Each field is a column under its own
// (quoted) name and of its type (Int16 smallint, UInt16 integer checked to 0..65535, Int32
// integer, Text varchar of its size in characters, Money double precision); each Text field
// also has two columns holding its sort keys, case-sensitive and not (Collation.h), compared
// byte by byte (COLLATE "C"), which text indexes, ordering and comparisons use. The row id is
// an identity column the server never hands out twice. Extra names contain "$", which field
// names cannot, so they never clash.
class PgLayout {
public:
    static constexpr const char* idColumn = "\"$id\"";
    // The longest name the server keeps whole, in bytes; longer ones it would cut silently.
    static constexpr int maxNameBytes = 63;

    // `table` is the table's qualified, quoted name ("schema"."lek_list.DB"), `tableName` its
    // name as the program gives it.
    PgLayout(QString table, QString tableName, QList<FieldDef> fields);

    // The checks of any table's layout, and names the server would cut refused.
    static void validate(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes);
    // The server's name of an index: derived from the table's and the index's names, made
    // unique by a hash of them where the server would have to cut it.
    static QString sqlIndexName(const QString& tableName, const IndexDef& index);
    // The server's name of the row id's own index.
    static QString idKeyName(const QString& tableName);
    // The form kept in the metadata: the primary key has the empty name and the Primary flag.
    static IndexDef stored(IndexDef index);

    const QString& table() const { return table_; }
    // The table's oid on the server, read when it is opened (0 while it is being made): its
    // prepared statements are named for it (PgStoreConnection::runOnTable).
    quint32 serverOid() const { return serverOid_; }
    void setServerOid(quint32 oid) { serverOid_ = oid; }
    const QList<FieldDef>& fields() const { return fields_; }
    int fieldIndex(const QString& name) const;  // letter case ignored; -1 when absent
    std::vector<int> indexFields(const IndexDef& index) const;

    QString column(int field) const;
    QString keyColumn(int field, bool caseInsensitive) const;
    // The column a condition or ordering on the field uses: the key column for text.
    QString compareColumn(int field, bool caseInsensitive) const;
    // Every field's column in field order, separated by commas.
    QString valueColumns() const;

    QString createTableSql() const;
    QString createIndexSql(const IndexDef& index, const QString& sqlName) const;
    // What the index is on the server: unique or not, and its columns' names in order (a
    // non-unique index ends with the row id).
    static bool isUnique(const IndexDef& index);
    QStringList indexColumnNames(const IndexDef& index) const;

    // What a condition on the field compares with compareColumn(): the sort key for text.
    QVariant compareValue(int field, const QVariant& value, bool caseInsensitive) const;
    // A value of the field (or its compare value) as a parameter of the column's kind: text,
    // a 64-bit integer, a double; a null keeps that type, so a statement prepared once fits.
    void bind(PgParams& params, int field, const QVariant& value) const;
    void bindCompare(PgParams& params, int field, const QVariant& value, bool caseInsensitive) const;

    // INSERT of one row, the row id returned; insertParams binds a row's values in its order
    // (every value followed, for text, by its two keys).
    QString insertSql() const;
    void insertParams(PgParams& params, const QVariantList& values) const;
    // INSERT of `rows` rows at once, in their order, their parameters one row after another.
    QString insertManySql(int rows) const;
    int insertParamCount() const;  // parameters a row takes

    // A field's value from a result column: null, qint32 for the integer types, QString, double.
    QVariant readValue(const PgResult& result, int row, int column, int field) const;
    // An order column as orderKey hands it on: text as the key, integers as qint64, double.
    QVariant readCompare(const PgResult& result, int row, int column, int field) const;

    // The columns the table must have, in order, as the server describes them (name, type
    // as format_type writes it, NOT NULL, collation name or empty for the default).
    struct Column {
        QString name;
        QString type;
        bool notNull = false;
        QString collation;
        bool operator==(const Column&) const = default;
    };
    std::vector<Column> expectedColumns() const;

private:
    void checkField(int field) const;
    QString compareColumnName(int field, bool caseInsensitive) const;
    // `whole` where the server keeps it whole, else cut with a hash of it appended.
    static QString serverName(const QString& whole);

    QString table_;
    QString tableName_;
    QList<FieldDef> fields_;
    quint32 serverOid_ = 0;
};

}  // namespace engine
