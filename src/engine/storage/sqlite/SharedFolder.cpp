/*
 * Resolves the symbolic links in a path and decides whether the rollback journal beside a table
 * may be used. resolveLinks has checkMayFollow approve each link before readLink reads it.
 * journalRefusal returns a reason, or an empty string for acceptance, and checkJournalBeside turns
 * a reason into an exception. Nothing is remembered between calls, so every answer holds only for
 * the moment it was made.
 */
#include "SharedFolder.h"

#include "engine/dataset/EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Sticky and writable by everyone, as /tmp with mode 1777; a folder with mode 0777 does not count.
bool isSharedFolder(const struct stat& folder)
{
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

// The rule of the system's protected_symlinks, which the system applies only to links it
// follows itself: ours are read with readlink, so we apply it ourselves.
void checkMayFollow(const QString& link, const struct stat& linkStatus, const QString& folder)
{
    struct stat folderStatus;
    if (::stat(QFile::encodeName(folder).constData(), &folderStatus) != 0)
        throw EngineError(QStringLiteral("Cannot follow the symbolic link %1: %2").arg(link, systemReason(errno)));
    // For user 1000 in such a folder owned by user 0, links of users 0 and 1000 are followed and
    // one of user 1001 is refused.
    if (isSharedFolder(folderStatus) && linkStatus.st_uid != ::geteuid() && linkStatus.st_uid != folderStatus.st_uid) {
        throw EngineError(QStringLiteral("Refusing to follow the symbolic link %1: it belongs to another user "
                                         "of a folder shared with everyone")
                              .arg(link));
    }
}

QString readLink(const QString& link)
{
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), target.data(), size_t(target.size()));
    // readlink cuts a long target without an error, so a completely filled buffer is treated as
    // too long.
    if (length < 0 || length >= target.size())
        throw EngineError(QStringLiteral("Cannot follow the symbolic link %1: %2")
                              .arg(link, systemReason(length < 0 ? errno : ENAMETOOLONG)));
    target.truncate(length);
    return QFile::decodeName(target);
}

}  // namespace

// A link's target is put in front of the parts still to walk. If /a/link points to ../b/t,
// `resolved` is "/a" at the link, ".." empties it, and the result is /b/t.
QString resolveLinks(const QString& path)
{
    // Component by component, as the system walks a path; `resolved` never holds a link.
    QStringList pending = QFileInfo(path).absoluteFilePath().split(u'/', Qt::SkipEmptyParts);
    QString resolved;  // empty for the root
    constexpr int maxLinks = 40;  // as the system bounds them
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == u'.')
            continue;
        if (part == QLatin1String("..")) {
            // At the root lastIndexOf gives -1; the lower bound of 0 makes ".." stay there.
            resolved.truncate(qMax(resolved.lastIndexOf(u'/'), qsizetype(0)));
            continue;
        }
        const QString candidate = resolved + u'/' + part;
        struct stat status;
        if (::lstat(QFile::encodeName(candidate).constData(), &status) != 0) {
            // Missing or out of reach: the rest as given; opening it reports why.
            pending.prepend(candidate);
            // The candidate is already a full path, so joining it with the remaining parts gives
            // the whole path.
            return pending.join(u'/');
        }
        if (!S_ISLNK(status.st_mode)) {
            resolved = candidate;
            continue;
        }
        // The count covers the whole walk, so links that point at each other end in an error at
        // the 41st.
        if (++links > maxLinks) {
            throw EngineError(QStringLiteral("Cannot follow the symbolic link %1: %2").arg(path, systemReason(ELOOP)));
        }
        checkMayFollow(candidate, status, resolved.isEmpty() ? QStringLiteral("/") : resolved);
        const QString target = readLink(candidate);
        // A relative target continues from the link's folder, which `resolved` still holds because
        // the link's own name was never added; an absolute one restarts at the root.
        if (target.startsWith(u'/'))
            resolved.clear();
        pending = target.split(u'/', Qt::SkipEmptyParts) + pending;
    }
    return resolved.isEmpty() ? QStringLiteral("/") : resolved;
}

QString journalRefusal(const QString& table)
{
    const QString journal = table + QStringLiteral("-journal");
    struct stat journalStatus;
    // lstat looks at the name itself, so a link is refused below as not regular. A missing journal
    // is no reason to refuse.
    if (::lstat(QFile::encodeName(journal).constData(), &journalStatus) != 0)
        return errno == ENOENT ? QString() : QStringLiteral("it cannot be checked: %1").arg(systemReason(errno));
    if (!S_ISREG(journalStatus.st_mode))
        return QStringLiteral("it is not a regular file");
    struct stat tableStatus;
    if (::stat(QFile::encodeName(table).constData(), &tableStatus) != 0)
        return QString();  // no table to play it back into: opening it reports that
    // Either owner is enough: the table's or the user running this process.
    if (journalStatus.st_uid != tableStatus.st_uid && journalStatus.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    return QString();
}

// `shown` only names the table in the message; the check uses `table`.
void checkJournalBeside(const QString& table, const QString& shown)
{
    const QString refusal = journalRefusal(table);
    if (!refusal.isEmpty()) {
        throw EngineError(
            QStringLiteral("%1: refusing the journal %2: %3").arg(shown, table + QStringLiteral("-journal"), refusal));
    }
}

}  // namespace engine
