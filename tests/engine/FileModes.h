#pragma once

#include <QFile>
#include <QString>
#include <sys/stat.h>

// Permission bits of files and the umask, for the tests of private files.
namespace filemodes {

// The permission bits of a file, or -1 when it does not exist.
inline int fileMode(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// Sets the process's umask for a scope.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskScope() { ::umask(saved_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t saved_;
};

}  // namespace filemodes
