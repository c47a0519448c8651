/*
 * Collects output in a scratch file beside the target and renames it over the target on commit, so
 * a failure before the rename leaves the old file untouched. A non-empty scratch_ marks a file not
 * yet committed, which the destructor closes and deletes. Standard output has neither path nor
 * scratch file, so commit only syncs it.
 */
#include "OutputFile.h"

#include "WriteFailure.h"
#include "engine/dataset/EngineError.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tools {

using engine::EngineError;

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

}  // namespace

OutputFile::OutputFile(const QString& path) : path_(path)
{
    const QFileInfo target(path);
    // In the target's own folder, because a rename cannot cross file systems.
    scratch_ = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX");
    QByteArray name = QFile::encodeName(scratch_);
    descriptor_ = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600 whatever the umask
    if (descriptor_ < 0) {
        scratch_.clear();
        fail(errno);
    }
    scratch_ = QFile::decodeName(name);
}

OutputFile OutputFile::standardOutput()
{
    OutputFile out;
    out.descriptor_ = STDOUT_FILENO;
    return out;
}

// Emptying the other's scratch_ keeps its destructor from deleting the file that now belongs here.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)), scratch_(std::exchange(other.scratch_, {})),
      descriptor_(std::exchange(other.descriptor_, -1))
{
}

OutputFile::~OutputFile()
{
    if (scratch_.isEmpty())
        return;
    ::close(descriptor_);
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
        // A write may take only part of the bytes; the loop goes on with the rest.
        data += written;
        left -= written;
    }
}

void OutputFile::commit()
{
    if (path_.isEmpty()) {
        // A pipe or terminal cannot be synced; a file the output was sent to can.
        if (::fsync(descriptor_) != 0 && errno != EINVAL && errno != EROFS)
            fail(errno);
        return;
    }
    // Synced before the rename, so that a crash cannot leave the target's name on incomplete data.
    if (::fsync(descriptor_) != 0)
        fail(errno);
    // Given up before closing, so the destructor cannot close the same number again after a failed
    // close.
    const int descriptor = std::exchange(descriptor_, -1);
    if (::close(descriptor) != 0)
        fail(errno);
    if (::rename(QFile::encodeName(scratch_).constData(), QFile::encodeName(path_).constData()) != 0)
        fail(errno);
    // Cleared only once the rename has succeeded; until then the destructor still removes the
    // scratch file.
    scratch_.clear();
    syncFolderOf(path_);
}

void OutputFile::fail(int error) const
{
    throw EngineError(writeFailure(path_.isEmpty() ? QStringLiteral("the standard output") : path_, error));
}

}  // namespace tools
