#include "StagedImport.h"

#include "engine/dataset/WriteFailure.h"
#include "engine/dataset/EngineError.h"
#include "engine/storage/sqlite/SqliteTableStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

using engine::EngineError;
using engine::writeFailure;
using engine::SqliteTableStore;

namespace {

const QString lockName = QStringLiteral(".lorvak-import.lck");
const QString writingName = QStringLiteral(".lorvak-import");
const QString completeName = QStringLiteral(".lorvak-import-complete");
const QString listName = QStringLiteral("tables");

void syncFolder(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

// Whether `path` is a folder an earlier import of this user made (not a link or another's).
bool isOurFolder(const QString& path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        throw EngineError(QStringLiteral("%1 was not made by an import of this user: remove it first").arg(path));
    return true;
}

// The folder and the files in it (an import makes no folders inside).
void removeFolder(const QString& path)
{
    const QDir folder(path);
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (::unlink(QFile::encodeName(folder.filePath(name)).constData()) != 0 && errno != ENOENT)
            throw EngineError(writeFailure(folder.filePath(name), errno));
    }
    if (::rmdir(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw EngineError(writeFailure(path, errno));
}

void writeList(const QString& path, const QStringList& names)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw EngineError(writeFailure(path, errno));
    const QByteArray text = names.join(u'\n').toUtf8() + '\n';
    const bool written = ::write(descriptor, text.constData(), size_t(text.size())) == text.size() &&
                         ::fsync(descriptor) == 0;
    const int error = errno;
    ::close(descriptor);
    if (!written)
        throw EngineError(writeFailure(path, error));
}

QStringList readList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

StagedImport::StagedImport(const QString& aliasDir, const Report& report) : aliasDir_(aliasDir)
{
    const QDir alias(aliasDir);
    if (::faccessat(AT_FDCWD, QFile::encodeName(aliasDir).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        throw EngineError(writeFailure(aliasDir, errno));
    lock_ = engine::FileLock::tryLock(alias.filePath(lockName), engine::FileLock::Mode::Exclusive);
    if (!lock_)
        throw EngineError(QStringLiteral("Another import into %1 is at work").arg(aliasDir));

    const QString complete = alias.filePath(completeName);
    if (isOurFolder(complete)) {
        // Killed after its set was complete: what it has not moved yet goes in place now.
        const QStringList names = readList(QDir(complete).filePath(listName));
        std::vector<SqliteTableStore::Replacement> replacements;
        for (const QString& name : names) {
            const QString built = QDir(complete).filePath(name);
            if (SqliteTableStore::exists(built))
                replacements.push_back({built, alias.filePath(name)});
        }
        try {
            SqliteTableStore::replaceAll(replacements);
        } catch (const EngineError& e) {
            throw EngineError(QStringLiteral("An interrupted import's tables are not all in place yet: %1")
                                  .arg(e.message()));
        }
        removeFolder(complete);
        syncFolder(aliasDir);
        report(QStringLiteral("An interrupted import's tables were put in place: %1").arg(names.join(QStringLiteral(", "))));
    }
    staging_ = alias.filePath(writingName);
    if (isOurFolder(staging_)) {
        removeFolder(staging_);
        report(QStringLiteral("What an interrupted import had written was removed; the tables it would have "
                              "replaced are as they were"));
    }
    if (::mkdir(QFile::encodeName(staging_).constData(), 0700) != 0)
        throw EngineError(writeFailure(staging_, errno));
}

StagedImport::~StagedImport()
{
    // A complete set whose moving failed half-way is left for the next import to finish.
    if (staging_.isEmpty() || complete_)
        return;
    try {
        removeFolder(staging_);
        // The folder's own lock file goes too while it is held: no other import is at work.
        ::unlink(QFile::encodeName(QDir(aliasDir_).filePath(lockName)).constData());
    } catch (const EngineError&) {
        // Left for the next import, which removes it.
    }
}

void StagedImport::stage(const QString& fileName)
{
    staged_ << fileName;
}

void StagedImport::commit()
{
    if (staged_.isEmpty())
        return;  // nothing to put in place; the empty staging folder goes with this object
    const QDir alias(aliasDir_);
    const QString complete = alias.filePath(completeName);
    writeList(QDir(staging_).filePath(listName), staged_);
    std::vector<SqliteTableStore::Replacement> replacements;
    for (const QString& name : staged_)
        replacements.push_back({QDir(complete).filePath(name), alias.filePath(name)});
    // Every target locked first; then the one rename after which the set counts as written
    // and goes in place, by this import or, killed, by the next one.
    SqliteTableStore::replaceAll(replacements, [&] {
        if (::rename(QFile::encodeName(staging_).constData(), QFile::encodeName(complete).constData()) != 0)
            throw EngineError(writeFailure(complete, errno));
        syncFolder(aliasDir_);
        complete_ = true;
    });
    removeFolder(complete);
    syncFolder(aliasDir_);
    staging_.clear();
    ::unlink(QFile::encodeName(alias.filePath(lockName)).constData());
}

}  // namespace tools
