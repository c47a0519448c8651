#pragma once

#include "engine/dataset/LockHolder.h"

#include <QString>
#include <memory>
#include <vector>

namespace engine {

// An advisory lock on a lock file (created when missing), held until destruction.
// Uses flock(): the lock belongs to this open file, so it conflicts with every other
// holder, also one in this process, and the system drops it when the process dies.
// (fcntl locks would not do: closing any descriptor of the file drops them.)
// A holder that may write the file leaves a record of who it is there (LockFileRecords.h),
// which stays believed only while it holds the file.
class FileLock {
public:
    enum class Mode { Shared, Exclusive };

    // nullptr when another holder's lock is in the way. Never waits. Throws EngineError
    // when the lock file cannot be opened. A new lock file takes the read and write bits of
    // `guardedFile`, so that whoever may open that file may lock it; 0600 when there is no
    // such file (yet).
    static std::unique_ptr<FileLock> tryLock(const QString& lockPath, Mode mode, const QString& guardedFile = {});
    // Who holds the lock file now, as their records say (none for a holder that could not
    // write one, or a file that is not there). Never follows a link, never creates the file.
    static std::vector<LockHolder> holders(const QString& lockPath);

    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    Mode mode() const { return mode_; }

private:
    FileLock(int descriptor, Mode mode) : descriptor_(descriptor), mode_(mode) {}

    int descriptor_;
    Mode mode_;
};

}  // namespace engine
