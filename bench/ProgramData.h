#pragma once

#include <QString>

// The program's five tables at the sizes the window benchmarks use: `medicines` medicines
// in 1,000 categories, a stock row for each, 100,000 clients and the sample's countries,
// all protected by one password hashed at full cost, as a user's tables are. The medicines'
// and the stock's Lek_id is 32-bit when `medicines` exceeds the 16-bit layout's 32,767.
// Rows are stored in a shuffled order, so row id order is not key order.
namespace bench::programdata {

inline const QString password = QStringLiteral("qwerty");
constexpr int categories = 1000;
constexpr int clients = 100000;
// The one stock row with the quantity the editor's "Лекарство с остатком =" box holds at
// start (76), halfway through the stock table's key order.
int quantitySearchedId(int medicines);

// Builds the tables once under `cacheDir` and copies them into a fresh `workDir`.
void prepare(const QString& cacheDir, const QString& workDir, int medicines);
// Builds them afresh in a schema of their own on the server `uri` names; returns the alias
// location of that schema.
QString prepareOnServer(const QString& uri, int medicines);

}  // namespace bench::programdata
