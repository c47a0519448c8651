/*
 * Creates directories and files through POSIX calls that take the mode at creation, and judges
 * existing paths by their owner and write bits. Failed creations and mode changes become an
 * EngineError carrying the system's error text.
 */
#include "PrivateFiles.h"

#include "EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw EngineError(QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

}  // namespace

void makePrivateDirectory(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // Each missing directory from the top down; chmod because the umask may have taken
    // away bits of 0700 too.
    qsizetype end = 0;
    while (end < absolute.size()) {
        // Searching from end + 1 skips the leading slash: "/a/b" gives "/a" with end 2, then no
        // slash is found and end becomes 4 for the whole path.
        end = absolute.indexOf(u'/', end + 1);
        if (end < 0)
            end = absolute.size();
        const QString directory = absolute.left(end);
        const QByteArray native = QFile::encodeName(directory);
        if (::mkdir(native.constData(), 0700) == 0) {
            if (::chmod(native.constData(), 0700) != 0)
                fail(QStringLiteral("Cannot protect the directory"), directory, errno);
        } else if (errno != EEXIST) {
            fail(QStringLiteral("Cannot create the directory"), directory, errno);
        }
    }
    // EEXIST also comes back for a plain file of that name, so the last component is checked here.
    if (!QFileInfo(absolute).isDir())
        fail(QStringLiteral("Cannot create the directory"), absolute, ENOTDIR);
}

void createPrivateFile(const QString& path)
{
    // O_EXCL refuses a path that exists, even as a symbolic link.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        fail(QStringLiteral("Cannot create"), path, errno);
    const bool modeSet = ::fchmod(descriptor, 0600) == 0;
    // Saved first because close() may overwrite errno.
    const int error = errno;
    ::close(descriptor);
    if (!modeSet)
        fail(QStringLiteral("Cannot protect"), path, error);
}

bool othersMayChange(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    // Root does not count as another user, since it can change the file whoever owns it.
    const bool ownedByAnother = status.st_uid != ::geteuid() && status.st_uid != 0;
    return ownedByAnother || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace engine
