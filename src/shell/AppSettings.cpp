/*
 * Loads and saves the tables' password in an ini file whose access is narrowed to its owner before
 * its contents are touched. load() tightens an existing file, then reads it twice, as raw text and
 * through QSettings; save() first makes sure a private file exists, then lets QSettings write to
 * it. Failures found here are thrown as EngineError, with the system's reason where errno supplies
 * one.
 */
#include "shell/AppSettings.h"

#include "engine/dataset/EngineError.h"
#include "text/IniValue.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

using engine::EngineError;

namespace {

const QString TablesPasswordKey = QStringLiteral("TablesPassword");

[[noreturn]] void failWithErrno(const QString& what, const QString& path) {
    throw EngineError(QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno))));
}

// Takes away every permission of group and others from an existing file.
void makePrivate(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        failWithErrno(QStringLiteral("Cannot read the settings file"), path);
    // Only the owner's bits survive: 0644 becomes 0600, while a file already at 0600 needs no
    // chmod.
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), st.st_mode & 0700) != 0)
        failWithErrno(QStringLiteral("Cannot protect the settings file"), path);
}

// Creates an empty file of mode 0600, or makes an existing one private. QSettings then
// writes through a temporary file that takes over the existing file's mode.
void preparePrivateFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the creation and the check for an existing file one step; an existing file
    // gives EEXIST and keeps its contents.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != EEXIST)
            failWithErrno(QStringLiteral("Cannot create the settings file"), path);
        makePrivate(path);
        return;
    }
    // With a umask of 0277, open() would leave mode 0400; this restores 0600.
    const bool modeSet = ::fchmod(fd, 0600) == 0;  // the umask may have taken more away
    ::close(fd);
    if (!modeSet)
        failWithErrno(QStringLiteral("Cannot protect the settings file"), path);
}

void checkStatus(const QSettings& ini, const QString& what, const QString& path) {
    if (ini.status() != QSettings::NoError)
        throw EngineError(QStringLiteral("%1 %2").arg(what, path));
}

}  // namespace

QString AppSettings::pathIn(const QString& configDirectory) {
    return QDir(configDirectory).filePath(QString::fromLatin1(FileName));
}

AppSettings AppSettings::load(const QString& iniPath) {
    AppSettings settings;
    if (!QFile::exists(iniPath))
        return settings;
    makePrivate(iniPath);
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("Cannot read the settings file %1: %2").arg(iniPath, file.errorString()));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();

    const QSettings ini(iniPath, QSettings::IniFormat);
    checkStatus(ini, QStringLiteral("Cannot read the settings file"), iniPath);
    // The value found in the raw text wins and the one from QSettings is the fallback; a key
    // absent from both gives an empty password.
    settings.tablesPassword_ =
        text::handWrittenIniValue(text, TablesPasswordKey).value_or(ini.value(TablesPasswordKey).toString());
    return settings;
}

void AppSettings::save(const QString& iniPath) const {
    preparePrivateFile(iniPath);
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setValue(TablesPasswordKey, tablesPassword_);
    // setValue() changes only memory; without sync() the status would be checked before the write
    // was tried.
    ini.sync();
    checkStatus(ini, QStringLiteral("Cannot write the settings file"), iniPath);
}

}  // namespace shell
