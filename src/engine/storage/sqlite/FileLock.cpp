#include "FileLock.h"

#include "LockFileRecords.h"
#include "engine/dataset/EngineError.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// The permission bits a new lock file takes: those of the file it guards, private when
// there is none.
mode_t newLockFileMode(const QString& guardedFile)
{
    struct stat status;
    if (guardedFile.isEmpty() || ::stat(QFile::encodeName(guardedFile).constData(), &status) != 0)
        return 0600;
    return status.st_mode & 0666;
}

// The lock file opened for locking (flock needs no write access). A new one gets `mode`
// whatever the umask; an existing one keeps its mode. -1 with errno set on failure.
int openLockFile(const QByteArray& path, mode_t mode)
{
    // Close-on-exec, so that a program we start never inherits the lock. Never through a
    // link: one planted in a shared folder would have us open and lock a file of its choosing.
    constexpr int flags = O_NOFOLLOW | O_CLOEXEC;
    int descriptor = ::open(path.constData(), O_RDWR | flags);
    if (descriptor < 0 && errno == ENOENT) {
        descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | flags, mode);
        if (descriptor >= 0)
            ::fchmod(descriptor, mode);
        else if (errno == EEXIST)  // made by someone else meanwhile
            descriptor = ::open(path.constData(), O_RDWR | flags);
        else
            return -1;
    }
    if (descriptor < 0 && (errno == EACCES || errno == EROFS))
        descriptor = ::open(path.constData(), O_RDONLY | flags);
    return descriptor;
}

// Whether the descriptor is still the file at `path`.
bool isFileAt(int descriptor, const QByteArray& path)
{
    struct stat opened;
    struct stat named;
    return ::fstat(descriptor, &opened) == 0 && ::stat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

std::unique_ptr<FileLock> FileLock::tryLock(const QString& lockPath, Mode mode, const QString& guardedFile)
{
    const QByteArray path = QFile::encodeName(lockPath);
    const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    // A holder may delete the lock file (a table removed, a creation that failed) between our
    // opening and our locking it: a lock on that unlinked file would guard nothing, so the
    // file at the path is opened again.
    constexpr int attempts = 10;
    for (int attempt = 1;; ++attempt) {
        const int descriptor = openLockFile(path, newLockFileMode(guardedFile));
        if (descriptor < 0) {
            const int error = errno;
            throw EngineError(QStringLiteral("Cannot open the lock file %1: %2")
                                  .arg(lockPath, QString::fromLocal8Bit(std::strerror(error))));
        }
        int rc;
        do {
            rc = ::flock(descriptor, operation);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            ::close(descriptor);
            if (error == EWOULDBLOCK)
                return nullptr;
            throw EngineError(QStringLiteral("Cannot lock %1: %2")
                                  .arg(lockPath, QString::fromLocal8Bit(std::strerror(error))));
        }
        if (isFileAt(descriptor, path) || attempt == attempts) {
            if ((::fcntl(descriptor, F_GETFL) & O_ACCMODE) == O_RDWR) {
                const Workstation& self = thisWorkstation();
                lockfile::writeRecord(descriptor, {self.login, self.host, QDateTime::currentDateTimeUtc(),
                                                   mode == Mode::Exclusive});
            }
            return std::unique_ptr<FileLock>(new FileLock(descriptor, mode));
        }
        ::close(descriptor);
    }
}

std::vector<LockHolder> FileLock::holders(const QString& lockPath)
{
    const int descriptor =
        ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    struct stat status;
    std::vector<LockHolder> found;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        found = lockfile::liveRecords(descriptor);
    ::close(descriptor);
    return found;
}

FileLock::~FileLock()
{
    ::close(descriptor_);
}

}  // namespace engine
