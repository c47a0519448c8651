#pragma once

#include "FieldType.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace engine {

// Turning a value into the form a field stores (null, qint32, QString or double) in two
// steps, so that searches can tell "cannot be read" (nothing matches) from "does not fit"
// (the field's error): convert() reads the value as the field's type, fit() checks it
// against the field's range or size.
class FieldValue {
public:
    struct Converted {
        std::optional<QVariant> value;  // integers as qint64 or double, not yet range-checked
        QString error;                  // why the value cannot be read, when it cannot
    };

    // Empty text reads as null for every type.
    static Converted convert(const FieldDef& def, const QVariant& value);
    // Throws EngineError when the converted value is out of range, too long, or text that
    // holds half a surrogate pair.
    static QVariant fit(const FieldDef& def, const QVariant& converted);
    // Both steps; throws EngineError for either failure.
    static QVariant checked(const FieldDef& def, const QVariant& value);

    // Characters of a text (a pair of surrogates is one character, as is a lone half of one).
    static int characterCount(const QString& text);
};

}  // namespace engine
