#pragma once

#include "engine/storage/sqlite/FileLock.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tools {

// The tables of one import, written beside an alias folder's own tables and put in their
// place together, so that a failed or killed import leaves the folder with its old set of
// tables or the new one, never a mix. In the alias folder:
//   .lorvak-import.lck        held by the import at work, so that two never meet
//   .lorvak-import/           the tables being written
//   .lorvak-import-complete/  the same once all are written and listed in its file "tables":
//                             from then on the set goes in place, also after a kill
class StagedImport {
public:
    using Report = std::function<void(const QString& line)>;

    // Takes the folder's import lock, then deals with what an interrupted import left: a
    // complete set is put in place, an incomplete one removed; `report` says which. Throws
    // EngineError when the folder cannot be written, another import is at work, or what was
    // left cannot be dealt with (a table of the set is in use).
    StagedImport(const QString& aliasDir, const Report& report);
    ~StagedImport();  // what was not committed goes
    StagedImport(const StagedImport&) = delete;
    StagedImport& operator=(const StagedImport&) = delete;

    // Where the tables are written, each under its own name.
    const QString& folder() const { return staging_; }
    // The table written in folder() under that name is complete and goes in place at commit.
    void stage(const QString& fileName);
    // Puts every staged table in place of its namesake: all of them, or none when one of
    // those is in use (EngineError).
    void commit();

private:
    QString aliasDir_;
    QString staging_;
    QStringList staged_;
    bool complete_ = false;
    std::unique_ptr<engine::FileLock> lock_;
};

}  // namespace tools
