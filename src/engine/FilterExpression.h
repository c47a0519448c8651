#pragma once

#include "FieldType.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace engine {

struct FilterNode;

// A row filter typed by the user, such as
//   Cena >= 10 and (Kategor = 'Витамины' or not Id_kategor <> 3)
// Comparisons (<, <=, >, >=, =, <>) join a field with a number (1, -2, 3.50) or a quoted
// text ('it''s'), in either order; "not" binds tighter than "and", which binds tighter
// than "or"; keywords are case-insensitive; parentheses group. A field is an identifier
// (letters, digits, underscore, not starting with a digit) or a "double-quoted" name.
// Blank text means no filter.
//
// The text is parsed once by our own parser and compiled to a WHERE fragment in which every
// value is a bound parameter: nothing the user typed ever becomes SQL text. The compiled
// fragment follows SQL's three-valued logic, so a row whose field is null satisfies neither
// "Cena < 1" nor "not Cena < 1".
class FilterExpression {
public:
    FilterExpression();  // no filter

    // Throws EngineError naming the problem and its 1-based position in the text.
    static FilterExpression parse(const QString& text);

    bool isEmpty() const;
    const QString& text() const { return text_; }

    // How a field is reached in SQL: `sql` is the quoted column; for Text fields `keySql`
    // is the quoted column of its case-sensitive sort key (see Collation.h).
    struct Column {
        QString sql;
        FieldType type = FieldType::Int32;
        QString keySql;
    };
    // Finds a field by name (matching case-insensitively); nullopt for an unknown field.
    using Resolver = std::function<std::optional<Column>(const QString& fieldName)>;

    struct Sql {
        QString where;  // empty for no filter
        QVariantList params;  // one per "?" in `where`, in order
    };

    // Throws EngineError for an unknown field ("Field 'X' not found") or for a text that is
    // not a number compared with a numeric field ("Type mismatch in expression").
    // Numeric fields compare with the number; Text fields compare their sort key with the
    // literal's, so "<" follows Russian order. A number compared with a Text field compares
    // as the text it was written as.
    Sql toSql(const Resolver& resolve) const;

private:
    QString text_;
    std::shared_ptr<const FilterNode> root_;  // null for no filter; shared, never changed
};

}  // namespace engine
