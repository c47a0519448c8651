#pragma once

#include "engine/dataset/Table.h"

#include <QString>
#include <QStringList>

// The texts of the editor's six medicine boxes, as typed.
struct MedicineBoxes {
    QString lekId;
    QString name1;
    QString name2;
    QString name3;
    QString kategorId;
    QString price;
};

// Checks the texts against the medicines table's layout: both ids whole numbers from 1 to
// 32000, the names within their fields (30, 30 and 40 characters), the price a number from
// 0 to 10000 written with the locale's decimal separator. Every check runs; the result holds
// the message of each failed one, in the order of the boxes (empty: all passed).
QStringList medicineInputErrors(const MedicineBoxes& boxes);

// Finds a category by its id in the categories' table file, whatever index, range or filter
// the shared categories table shows, without moving it or changing its active index. A
// hidden table of its own on the same file is open only during a lookup.
class CategoryLookup {
public:
    explicit CategoryLookup(engine::Table& categories);

    // Ends the shared table's pending edit first (a category being typed in counts once it
    // is saved), as a search on it would; on a closed shared table that is its closed-table
    // error, and nothing is opened.
    bool exists(int categoryId);

private:
    engine::Table& categories_;
    engine::Table byId_;
};
