#include "EngineConfig.h"

#include "EngineError.h"
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace engine {

namespace {

const QString aliasSection = QStringLiteral("Aliases");

// An XDG base directory: the variable when it holds an absolute path, else the fallback
// under the home directory.
QString xdgDirectory(const char* variable, const QString& homeFallback)
{
    const QString value = qEnvironmentVariable(variable);
    const QString base = QDir::isAbsolutePath(value) ? value : QDir::homePath() + u'/' + homeFallback;
    return QDir::cleanPath(base + QStringLiteral("/lorvak"));
}

}  // namespace

QString EngineConfig::defaultConfigDirectory()
{
    return xdgDirectory("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString EngineConfig::defaultDataDirectory()
{
    return xdgDirectory("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

EngineConfig EngineConfig::load(const QString& iniPath)
{
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EngineError(
            QStringLiteral("Cannot read the engine configuration %1: %2").arg(iniPath, file.errorString()));
    }
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    EngineConfig config;
    bool inAliases = false;
    for (const QString& rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            inAliases = line.mid(1, line.size() - 2).trimmed().compare(aliasSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inAliases || equals <= 0)
            continue;
        const QString name = line.left(equals).trimmed();
        if (!name.isEmpty())
            config.addAlias(name, line.mid(equals + 1).trimmed());
    }
    return config;
}

void EngineConfig::save(const QString& iniPath) const
{
    makePrivateDirectory(QFileInfo(iniPath).absolutePath());
    QString text = u'[' + aliasSection + QStringLiteral("]\n");
    for (const Alias& alias : aliases_)
        text += alias.name + QStringLiteral(" = ") + alias.directory + u'\n';
    // Private whatever the umask and whatever the mode of the file it replaces: whoever may
    // write it may point an alias at a folder of his own.
    // The flush is checked on its own: a commit whose buffered bytes found the disk full
    // still reports success, and would put an empty file in place of the aliases.
    QSaveFile file(iniPath);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(text.toUtf8()) < 0 || !file.flush() || !file.commit()) {
        throw EngineError(
            QStringLiteral("Cannot write the engine configuration %1: %2").arg(iniPath, file.errorString()));
    }
}

QStringList EngineConfig::aliasNames() const
{
    QStringList names;
    for (const Alias& alias : aliases_)
        names << alias.name;
    return names;
}

void EngineConfig::addAlias(const QString& name, const QString& directory)
{
    for (Alias& alias : aliases_) {
        if (alias.name.compare(name, Qt::CaseInsensitive) == 0) {
            alias.directory = directory;
            return;
        }
    }
    aliases_.append(Alias{name, directory});
}

std::optional<QString> EngineConfig::directoryOf(const QString& aliasName) const
{
    for (const Alias& alias : aliases_) {
        if (alias.name.compare(aliasName, Qt::CaseInsensitive) == 0)
            return alias.directory;
    }
    return std::nullopt;
}

}  // namespace engine
