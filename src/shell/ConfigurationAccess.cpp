#include "shell/ConfigurationAccess.h"

#include "controls/Application.h"
#include "controls/Dialogs.h"
#include "shell/AppSettings.h"
#include "shell/FirstRun.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

bool othersMayChange(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    const bool ownedByAnother = status.st_uid != ::geteuid() && status.st_uid != 0;
    return ownedByAnother || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

QStringList configurationOthersMayChange(const QString& configDirectory)
{
    const QDir folder(configDirectory);
    QStringList found;
    for (const QString& path : {folder.absolutePath(), folder.absoluteFilePath(QString::fromLatin1(EngineIniName)),
                                folder.absoluteFilePath(QString::fromLatin1(AppSettings::FileName))}) {
        if (othersMayChange(path))
            found << path;
    }
    return found;
}

void warnWhenOthersMayChangeConfiguration(const QString& configDirectory)
{
    const QStringList paths = configurationOthersMayChange(configDirectory);
    if (paths.isEmpty())
        return;
    controls::Application::instance().dialogs().showMessage(
        QStringLiteral("Настройки программы могут изменить другие пользователи:\n%1\n\n"
                       "Запретите им запись (например, chmod go-w) и проверьте, что настройки не подменены.")
            .arg(paths.join(u'\n')));
}

}  // namespace shell
