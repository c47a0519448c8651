#pragma once

#include "engine/dataset/FieldType.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

namespace engine {

class FilterExpression;

// How a filter's field is reached in SQL: `sql` is the quoted column; for Text fields
// `keySql` is the quoted column of its case-sensitive sort key (see Collation.h).
struct FilterColumn {
    QString sql;
    FieldType type = FieldType::Int32;
    QString keySql;
};
// Finds a field by name (matching case-insensitively); nullopt for an unknown field.
using FilterColumnResolver = std::function<std::optional<FilterColumn>(const QString& fieldName)>;

// A parsed filter as a WHERE fragment in which every value is a "?" parameter.
struct FilterSql {
    QString where;        // empty for no filter
    QVariantList params;  // one per "?" in `where`, in order

    // Throws EngineError for an unknown field ("Field 'X' not found") or for a text that is
    // not a number compared with a numeric field ("Type mismatch in expression").
    // Numeric fields compare with the number; Text fields compare their sort key with the
    // literal's, so "<" follows Russian order.
    static FilterSql compile(const FilterExpression& filter, const FilterColumnResolver& resolve);
};

}  // namespace engine
