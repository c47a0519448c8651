#pragma once

#include "engine/dataset/FilterExpression.h"

#include <QString>
#include <QStringList>

namespace engine {

// A parsed filter as an SQL condition: "and", "or" and "not" as SQL writes them, each part in
// parentheses, every comparison written by `comparison` (which binds its value as a
// parameter in the store's own way). Both stores' filters take this shape.
template <typename Comparison>
QString filterSqlOf(const FilterNode& node, const Comparison& comparison)
{
    switch (node.kind) {
    case FilterNode::Kind::And:
    case FilterNode::Kind::Or: {
        QStringList parts;
        for (const auto& child : node.children)
            parts.append(filterSqlOf(*child, comparison));
        return u'(' + parts.join(node.kind == FilterNode::Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) +
               u')';
    }
    case FilterNode::Kind::Not:
        return QStringLiteral("(NOT %1)").arg(filterSqlOf(*node.children.front(), comparison));
    case FilterNode::Kind::Compare:
        return comparison(node);
    }
    return {};
}

}  // namespace engine
