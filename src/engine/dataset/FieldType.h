#pragma once

#include <QString>

namespace engine {

// Column types a table can hold.
enum class FieldType {
    Int16,   // 16-bit signed integer
    UInt16,  // 16-bit unsigned integer
    Int32,   // 32-bit signed integer
    Text,    // text of at most FieldDef::size characters
    Money,   // floating amount shown as currency
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::Int32;
    int size = 0;  // maximum length in characters, for Text only
    bool required = false;

    bool operator==(const FieldDef&) const = default;
};

}  // namespace engine
