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
    // What a filter may hold, so that SQLite can always evaluate the compiled fragment.
    // SQLite refuses an expression tree higher than SQLITE_MAX_EXPR_DEPTH (1000 by default)
    // and more bound parameters than SQLITE_MAX_VARIABLE_NUMBER (999 before 3.32, 32766
    // since; Debian builds 250000), and its parser overflows its stack (a fixed 100 entries
    // in the versions Debian ships) on SQL nested some 30 levels deep ("parser stack
    // overflow"; measured with 3.40). The compiled tree's height is at most the
    // number of conditions plus the nesting plus one (a chain "a and b and ..." of n
    // conditions is n + 1 high) and it binds one parameter per condition, so with the
    // limits below the filter and the few conditions a row query adds to it stay well below
    // all three. Nesting counts the and/or/not levels of the parsed expression: "(((a = 1)))"
    // has none, "not (a = 1 or b = 2)" two.
    static constexpr int maxConditions = 500;
    static constexpr int maxNesting = 20;

    FilterExpression();  // no filter

    // Throws EngineError naming the problem and its 1-based position in the text; the text is
    // quoted up to its first 200 characters. More than maxConditions comparisons or more
    // than maxNesting levels are refused here, before SQLite ever sees the filter.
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
