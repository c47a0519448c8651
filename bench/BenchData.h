#pragma once

#include "engine/dataset/FieldType.h"
#include "engine/dataset/IndexDef.h"
#include "engine/dataset/StoreLocation.h"

#include <QList>
#include <QString>
#include <vector>

namespace bench {

// The benchmark tables: a medicines-like table ("lek_list.DB": Lek_id, Id_kategor, three
// names, Cena; primary key Lek_id, index "kat" on Id_kategor, index "nazv" on Nazvan1) and
// its categories ("kategorii.db", one category per hundred medicines). Rows are stored in a
// shuffled order, so row id order is not the key order; "lek_sorted.DB" holds the same rows
// stored in key order, "lek_gruppy.DB" the same rows in the same order with categories of a
// thousand medicines ("gruppy.db"), for a master whose every row has a thousand detail rows.
// Every value is a function of Lek_id.
namespace data {

QList<engine::FieldDef> medicineFields();
engine::IndexDefList medicineIndexes();

int categoryCount(int rows);
int categoryOf(int lekId, int rows);
int groupCount(int rows);
int groupOf(int lekId, int rows);
QString nameOf(int lekId);
// A made-up Russian-looking word of `count` syllables, the same for the same seed.
QString syllablesOf(quint32 seed, int count);
double priceOf(int lekId);
// A medicine's values in field order.
QVariantList medicineRow(int lekId, int rows);

// Builds the tables for `rows` medicines once under `cacheDir` and copies them into a fresh
// directory `workDir` (replaced if present), so each run starts from the same data.
void prepare(const QString& cacheDir, const QString& workDir, int rows);
// Creates the medicines (stored shuffled; no copy in key order) and their categories at
// `where`, each table with its rows in one step, all or nothing, replacing tables of those names.
void create(const engine::StoreLocation& where, int rows);

inline const char* medicinesFile = "lek_list.DB";
inline const char* sortedMedicinesFile = "lek_sorted.DB";
inline const char* categoriesFile = "kategorii.db";
inline const char* groupsFile = "gruppy.db";
inline const char* groupedMedicinesFile = "lek_gruppy.DB";

}  // namespace data
}  // namespace bench
