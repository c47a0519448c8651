#pragma once

#include "engine/dataset/TableStore.h"
#include "sample/SampleLayouts.h"

#include <QString>

namespace sample {

// Creates `directory` (with its missing parents, mode 0700) and in it the five sample
// tables with their rows, each protected by `password`. Tables of those names already
// there are replaced.
// All sample rows are read and checked before any file is written.
// Throws EngineError on failure, also for an empty password.
void createSampleDatabase(const QString& directory, const QString& password,
                          engine::TableStore::HashCost cost = engine::TableStore::HashCost::Interactive);

// The same tables at any alias location (a folder that exists, a server schema).
void createSampleTables(const QString& location, const QString& password,
                        engine::TableStore::HashCost cost = engine::TableStore::HashCost::Interactive);

// A fresh tables' password: six lowercase Latin letters from the system's secure random source.
QString generatePassword();

}  // namespace sample
