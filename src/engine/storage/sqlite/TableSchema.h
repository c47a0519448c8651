#pragma once

#include "engine/dataset/FieldType.h"
#include "engine/dataset/IndexDef.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

namespace engine {

// How a table's fields map onto its SQLite data table. Each field is a column under its
// own (quoted) name; each Text field also has two hidden columns holding its sort keys,
// case-sensitive and case-insensitive, which text indexes, ordering and comparisons use.
// Hidden names contain "$", which field names cannot, so they never clash.
class TableSchema {
public:
    static constexpr const char* dataTable = "data";
    static constexpr const char* idColumn = "\"$id\"";

    explicit TableSchema(QList<FieldDef> fields);

    // Throws EngineError for an invalid or repeated field name, a Text field without a
    // size, no fields at all, or an index that names an unknown field.
    static void validate(const QList<FieldDef>& fields, const IndexDefList& indexes);
    static bool isValidFieldName(const QString& name);
    static QString quote(const QString& identifier);

    const QList<FieldDef>& fields() const { return fields_; }
    int fieldIndex(const QString& name) const;  // letter case ignored; -1 when absent
    // Positions of the ";"-separated fields of an index; throws for an unknown or missing one.
    std::vector<int> indexFields(const IndexDef& index) const;

    QString column(int field) const;
    QString keyColumn(int field, bool caseInsensitive) const;
    // The column a condition or ordering on the field uses: the key column for text.
    QString compareColumn(int field, bool caseInsensitive) const;

    // A field value as stored: integers as qint64, money as double, text as QString.
    QVariant sqlValue(int field, const QVariant& value) const;
    // What a condition on the field compares with compareColumn().
    QVariant compareValue(int field, const QVariant& value, bool caseInsensitive) const;

    // Files made before the data table checked its values have the same table without the
    // CHECK clauses; the program still reads them, checking values as rows are read.
    enum class ValueChecks { InTable, None };
    // The data table. With InTable every field's column refuses what the field cannot hold
    // (a wrong type, an integer out of range, a text too long), whoever writes the file.
    QString createTableSql(ValueChecks checks = ValueChecks::InTable) const;
    // The data table's columns, hidden ones included, in order (unquoted).
    QStringList columnNames() const;
    // The range an integer field type holds.
    static std::pair<qint64, qint64> integerRange(FieldType type);
    QString createIndexSql(const IndexDef& index, const QString& sqlName) const;

    QString insertSql() const;
    // The parameters of insertSql(): every value followed, for text, by its two keys.
    QVariantList insertParams(const QVariantList& values) const;

    struct Statement {
        QString sql;
        QVariantList params;
    };
    Statement update(qint64 rowId, const std::vector<std::pair<int, QVariant>>& changes) const;
    QString readRowSql() const;  // one parameter: the row id; columns in field order
    // The row id and the values in field order of the row a query of one row id selects
    // (its parameters stay the query's).
    QString rowOfFirstSql(const QString& firstRowIdSql) const;

private:
    void checkField(int field) const;
    QString valueCheckSql(int field) const;

    QList<FieldDef> fields_;
};

}  // namespace engine
