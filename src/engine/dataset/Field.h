#pragma once

#include "FieldType.h"

#include <QString>
#include <QVariant>

namespace engine {

class Table;

// A field of a table's current row. Reads see the pending edit; a null field reads as 0 or
// as empty text. Writes need the table in edit or insert mode ("Dataset not in edit or
// insert mode" otherwise) and check the value against the field's type first: a value out
// of range or too long throws EngineError and stores nothing.
class Field {
public:
    Field(Table& table, int index) : table_(&table), index_(index) {}

    int index() const { return index_; }
    const FieldDef& def() const;
    QString name() const { return def().name; }
    FieldType type() const { return def().type; }
    int size() const { return def().size; }
    bool isRequired() const { return def().required; }

    QVariant value() const;  // null QVariant for a null field
    bool isNull() const;
    qint32 asInteger() const;
    QString asString() const;
    double asFloat() const;

    void setValue(const QVariant& value);  // a null QVariant clears the field
    void setAsInteger(qint32 value);
    // Text is converted to the field's type (whole number, or price with the locale's
    // decimal separator); unreadable text throws EngineError.
    void setAsString(const QString& value);
    void setAsFloat(double value);
    void clear();

    // Converts and checks a value for this field without storing it; throws EngineError
    // ("40000 is not a valid value for field 'Lek_id'. The allowed range is -32768 to 32767",
    // "Value too long for field 'Nazvan1': 31 characters, at most 30").
    static QVariant checkedValue(const FieldDef& def, const QVariant& value);

private:
    Table* table_;
    int index_;
};

}  // namespace engine
