#include "OutputFile.h"

#include "EngineError.h"
#include "WriteFailure.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace engine {

namespace {

// Makes a rename in the folder survive a crash.
void syncFolderOf(const QString& path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// A character device or a pipe already standing under the name: a stream to write into.
// Never through a link (O_NOFOLLOW), and never a regular file, which is replaced instead.
int openStream(const QByteArray& name)
{
    struct stat status;
    if (::lstat(name.constData(), &status) != 0 || !(S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)))
        return -1;
    const int descriptor = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor >= 0 && (::fstat(descriptor, &status) != 0 || S_ISREG(status.st_mode))) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

OutputFile::OutputFile(const QString& path) : path_(path)
{
    descriptor_ = openStream(QFile::encodeName(path));
    if (descriptor_ >= 0) {
        ownsDescriptor_ = true;
        return;
    }
    // Found now, not when the finished file would take the name: the rename cannot replace
    // a folder, and a link to one is meant as the folder.
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode))
        throw EngineError(QStringLiteral("%1 is a folder").arg(path));
    const QFileInfo target(path);
    scratch_ = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX");
    QByteArray name = QFile::encodeName(scratch_);
    descriptor_ = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600 whatever the umask
    if (descriptor_ < 0) {
        scratch_.clear();
        fail(errno);
    }
    ownsDescriptor_ = true;
    scratch_ = QFile::decodeName(name);
}

OutputFile OutputFile::standardOutput()
{
    OutputFile out;
    out.descriptor_ = STDOUT_FILENO;
    return out;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)), scratch_(std::exchange(other.scratch_, {})),
      descriptor_(std::exchange(other.descriptor_, -1)), ownsDescriptor_(std::exchange(other.ownsDescriptor_, false))
{
}

OutputFile::~OutputFile()
{
    if (ownsDescriptor_ && descriptor_ >= 0)
        ::close(descriptor_);
    if (!scratch_.isEmpty())
        ::unlink(QFile::encodeName(scratch_).constData());
}

void OutputFile::write(QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor_, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += written;
        left -= written;
    }
}

void OutputFile::commit()
{
    if (scratch_.isEmpty()) {
        // A pipe or terminal cannot be synced; a file the output was sent to can.
        if (::fsync(descriptor_) != 0 && errno != EINVAL && errno != EROFS)
            fail(errno);
        return;
    }
    if (::fsync(descriptor_) != 0)
        fail(errno);
    ownsDescriptor_ = false;
    if (::close(std::exchange(descriptor_, -1)) != 0)
        fail(errno);
    // rename() replaces the name itself: a link there is replaced, not followed.
    if (::rename(QFile::encodeName(scratch_).constData(), QFile::encodeName(path_).constData()) != 0)
        fail(errno);
    scratch_.clear();
    syncFolderOf(path_);
}

void OutputFile::fail(int error) const
{
    throw EngineError(writeFailure(path_.isEmpty() ? QStringLiteral("the standard output") : path_, error));
}

}  // namespace engine
