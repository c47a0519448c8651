#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <vector>

namespace reports {

class ReportTable;

// The categories as every report names them, so that no two groups read alike and none is
// blank:
// - a category by its name, trimmed;
// - «Без названия (код N)» for a category whose name is empty;
// - «NAME (код N)» for a name that another category shares (letter case and ё aside), or
//   that reads «Без категории»;
// - «Без категории» for a medicine whose category is empty or not in the categories table.
class CategoryNames {
public:
    struct Category {
        int id;
        QString name;  // as shown
    };

    // Reads every row of the categories table ("Id_kategor", "Kategor").
    explicit CategoryNames(ReportTable& categories);

    static QString noCategory();
    // The categories in the order a Russian reader looks them up: by the name shown.
    const std::vector<Category>& inNameOrder() const { return inOrder_; }
    bool contains(const QVariant& id) const { return !id.isNull() && names_.contains(id.toInt()); }
    // The name of the category with this id, else noCategory().
    QString nameOf(const QVariant& id) const;

private:
    std::vector<Category> inOrder_;
    QHash<int, QString> names_;
};

}  // namespace reports
