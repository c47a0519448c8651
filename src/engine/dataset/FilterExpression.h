#pragma once

#include "FieldType.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

// One node of a parsed filter. A comparison always has the field on the left: "1 > Cena"
// is stored as "Cena < 1".
struct FilterNode {
    enum class Kind { And, Or, Not, Compare };
    Kind kind = Kind::Compare;
    std::vector<std::shared_ptr<FilterNode>> children;  // And, Or: two or more; Not: one
    QString field;
    QString op;  // one of < <= > >= = <>
    bool literalIsText = false;
    QString literal;  // the text's value, or the number as written
    int position = 0;  // 1-based, where the node's text starts (its "(" when grouped)
    int nesting = 0;   // And, Or and Not nodes on the longest way down, this one included
};

// A row filter typed by the user, such as
//   Cena >= 10 and (Kategor = 'Витамины' or not Id_kategor <> 3)
// Comparisons (<, <=, >, >=, =, <>) join a field with a number (1, -2, 3.50) or a quoted
// text ('it''s'), in either order; "not" binds tighter than "and", which binds tighter
// than "or"; keywords are case-insensitive; parentheses group. A field is an identifier
// (letters, digits, underscore, not starting with a digit) or a "double-quoted" name.
// Blank text means no filter.
//
// The text is parsed once by our own parser; a store evaluates the parsed expression (the
// SQLite store compiles it to SQL in which every value is a bound parameter: nothing the user
// typed ever becomes SQL text). Evaluation follows SQL's three-valued logic, so a row whose
// field is null satisfies neither "Cena < 1" nor "not Cena < 1".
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

    // The parsed expression for a store to evaluate; null for no filter.
    const FilterNode* root() const { return root_.get(); }

    // A comparison's literal as the value its field is compared with: for a Text field the
    // text (a number compares as the text it was written as), for the other types the number
    // (an integer unless the field is Money). Throws EngineError("Type mismatch in
    // expression") for a text that is not a number compared with a numeric field.
    static QVariant comparedValue(const FilterNode& comparison, FieldType type);

private:
    QString text_;
    std::shared_ptr<const FilterNode> root_;  // null for no filter; shared, never changed
};

}  // namespace engine
