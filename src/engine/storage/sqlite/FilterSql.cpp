/*
 * Turns a parsed filter into SQL text and its parameters in one pass: filterSqlOf is given the
 * tree and calls back for a comparison, which appends its value to the list as it writes its "?".
 * The two stay in step only while both happen in the same call.
 */
#include "FilterSql.h"

#include "engine/dataset/Collation.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/FilterExpression.h"
#include "engine/storage/FilterSqlShape.h"

#include <QStringList>

namespace engine {

namespace {

class Compiler {
public:
    Compiler(const FilterColumnResolver& resolve, QVariantList& params) : resolve_(resolve), params_(params) {}

    QString compile(const FilterNode& node)
    {
        return filterSqlOf(node, [this](const FilterNode& comparison) { return this->comparison(comparison); });
    }

private:
    QString comparison(const FilterNode& node)
    {
        const std::optional<FilterColumn> column = resolve_(node.field);
        if (!column)
            throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Field '%1' not found").arg(node.field));
        const QVariant value = FilterExpression::comparedValue(node, column->type);
        if (column->type == FieldType::Text) {
            // The literal takes the same case-sensitive key form that keySql's column holds; the
            // plain text would not compare with it.
            params_.append(sortKey(value.toString(), false));
            return QStringLiteral("(%1 %2 ?)").arg(column->keySql, node.op);
        }
        params_.append(value);
        return QStringLiteral("(%1 %2 ?)").arg(column->sql, node.op);
    }

    // Both refer to the caller's objects, so a Compiler lives no longer than the compile that
    // makes it.
    const FilterColumnResolver& resolve_;
    QVariantList& params_;
};

}  // namespace

FilterSql FilterSql::compile(const FilterExpression& filter, const FilterColumnResolver& resolve)
{
    FilterSql sql;
    if (const FilterNode* root = filter.root())
        sql.where = Compiler(resolve, sql.params).compile(*root);
    return sql;
}

}  // namespace engine
