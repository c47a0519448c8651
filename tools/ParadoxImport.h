#pragma once

#include "engine/dataset/StoreLocation.h"
#include "engine/dataset/TableStore.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tools {

struct ImportOptions {
    bool replace = false;       // an existing table of the same name is replaced, else refused
    QString sourcePassword;     // opens password-protected Paradox tables; empty: none given
    QString protectPassword;    // protects the tables written; empty: they are unprotected
    engine::TableStore::HashCost hashCost = engine::TableStore::HashCost::Interactive;
};

struct ImportSummary {
    int imported = 0;
    int failed = 0;
    qint64 rows = 0;
    QStringList notCarriedOver;  // "table: what", for tables that were imported without it
};

// Called once per table: what happened to it, and whether it failed.
using ImportProgress = std::function<void(const QString& line, bool failure)>;

// Imports every Paradox table (*.db, any letter case) of `sourceDir` into a table file of the
// same name in `aliasDir` (made when missing), with the fields and indexes our tables can hold.
// A table that fails is told of and left out; the others are written beside the folder's
// tables and put in their place together only when all of them are complete, so a failed or
// killed import leaves the old set of tables or the new one (an interrupted import is
// finished or undone by the next one). Throws EngineError when the folders themselves cannot
// be used or the tables cannot be put in place (one is in use): then none was.
ImportSummary importParadoxFolder(const QString& sourceDir, const QString& aliasDir, const ImportOptions& options,
                                  const ImportProgress& progress);

// The same into a store that is not a folder (a database server's schema): the staged set is
// a technique of folders, so each table is created whole with its rows or not at all, and the
// tables imported stay when another fails. Throws EngineError when the source folder cannot
// be read.
ImportSummary importParadoxTables(const QString& sourceDir, const engine::StoreLocation& target,
                                  const ImportOptions& options, const ImportProgress& progress);

// Into an alias's store of either kind: a folder as importParadoxFolder, else as importParadoxTables.
ImportSummary importParadoxIntoAlias(const QString& sourceDir, const engine::StoreLocation& alias,
                                     const ImportOptions& options, const ImportProgress& progress);

}  // namespace tools
