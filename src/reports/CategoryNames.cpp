#include "reports/CategoryNames.h"

#include "engine/dataset/Collation.h"
#include "reports/ReportTable.h"

#include <algorithm>

namespace reports {

CategoryNames::CategoryNames(ReportTable& categories)
{
    const int idColumn = categories.column(QStringLiteral("Id_kategor"));
    const int nameColumn = categories.column(QStringLiteral("Kategor"));
    std::vector<Category> stored;  // in key order, the names trimmed
    QHash<QString, int> sharing;   // case-insensitive key of a name → how many groups read so
    sharing.insert(engine::sortKey(noCategory(), true), 1);
    for (qint64 row = 0; row < categories.rows(); ++row) {
        stored.push_back({categories.value(row, idColumn).toInt(), categories.text(row, nameColumn).trimmed()});
        if (!stored.back().name.isEmpty())
            ++sharing[engine::sortKey(stored.back().name, true)];
    }

    std::vector<QString> orderKeys;  // by position in `stored`: the name it sorts by
    for (Category& category : stored) {
        if (category.name.isEmpty()) {
            orderKeys.push_back(engine::sortKey(QStringLiteral("Без названия"), false));
            category.name = QStringLiteral("Без названия (код %1)").arg(category.id);
        } else {
            orderKeys.push_back(engine::sortKey(category.name, false));
            if (sharing.value(engine::sortKey(category.name, true)) > 1)
                category.name = QStringLiteral("%1 (код %2)").arg(category.name).arg(category.id);
        }
        names_.insert(category.id, category.name);
    }
    // By the name; categories of one name stay in key order (stable), as their codes say.
    std::vector<std::size_t> order(stored.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return orderKeys[a] < orderKeys[b]; });
    for (std::size_t i : order)
        inOrder_.push_back(stored[i]);
}

QString CategoryNames::noCategory()
{
    return QStringLiteral("Без категории");
}

QString CategoryNames::nameOf(const QVariant& id) const
{
    if (id.isNull())
        return noCategory();
    return names_.value(id.toInt(), noCategory());
}

}  // namespace reports
