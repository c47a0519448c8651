#pragma once

#include "engine/dataset/StoreLocation.h"

#include <QString>
#include <optional>
#include <ostream>

namespace tools {

// Copying every table of one alias's location to another's: layout, indexes as stored, rows
// in row id order and protection, each table all or nothing.
struct AliasCopyOptions {
    QString targetAlias;   // as the lines name it
    bool replace = false;  // a table the target has already is replaced, else skipped
    // Opens the protected tables: a protected table is copied only by someone who may open it.
    std::optional<QString> password;
    QString passwordFile;  // as the messages name it
};

struct AliasCopyCounts {
    int tables = 0;
    int copied = 0;
    int skipped = 0;
    int failed = 0;
};

// A protected table is copied only by someone whose password opens it: throws EngineError of
// kind PasswordMissing ("password-protected: give its password with --password-file") or
// PasswordRefused ("the password in FILE does not open it"), its table named by the caller.
void requireCopyPassword(const engine::TableStore& table, const AliasCopyOptions& options);

// Writes a line per table ("kategorii.db: 12 rows copied", "...: skipped: already in NAME
// (give --replace)", "...: failed: <error>") and then the summary line. Throws EngineError
// only when the source's tables cannot be listed; a table that fails leaves the others going.
AliasCopyCounts copyAliasTables(const engine::StoreLocation& source, const engine::StoreLocation& target,
                                const AliasCopyOptions& options, std::ostream& out);

// Whether two aliases' locations are the same place (the same folder however named), so that
// a copy would read and write the same tables.
bool sameLocation(const QString& first, const QString& second);

}  // namespace tools
