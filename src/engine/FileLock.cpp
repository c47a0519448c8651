/*
 * Takes an advisory flock on a lock file without waiting, and holds it for the object's lifetime.
 * A lock held elsewhere gives nullptr, while other failures throw.
 */
#include "FileLock.h"

#include "EngineError.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace engine {

std::unique_ptr<FileLock> FileLock::tryLock(const QString& lockPath, Mode mode)
{
    const QByteArray path = QFile::encodeName(lockPath);
    // Close-on-exec, so that a program we start never inherits the lock.
    int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // flock needs no write access, so an existing lock file in a read-only place can still be
    // locked.
    if (descriptor < 0 && (errno == EACCES || errno == EROFS))
        descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw EngineError(QStringLiteral("Cannot open the lock file %1: %2")
                              .arg(lockPath, QString::fromLocal8Bit(std::strerror(errno))));
    }
    const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do {
        rc = ::flock(descriptor, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // close() may overwrite errno, so it is saved first.
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK)
            return nullptr;
        throw EngineError(QStringLiteral("Cannot lock %1: %2")
                              .arg(lockPath, QString::fromLocal8Bit(std::strerror(error))));
    }
    return std::unique_ptr<FileLock>(new FileLock(descriptor, mode));
}

// Closing the descriptor releases the lock; the lock file itself stays on disk.
FileLock::~FileLock()
{
    ::close(descriptor_);
}

}  // namespace engine
