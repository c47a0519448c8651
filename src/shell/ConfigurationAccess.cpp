/*
 * Checks the configuration folder and its two ini files with engine::othersMayChange and puts the
 * paths it finds into a single message. The check itself only returns a list and opens no dialog.
 */
#include "shell/ConfigurationAccess.h"

#include "controls/Application.h"
#include "controls/Dialogs.h"
#include "engine/dataset/PrivateFiles.h"
#include "shell/AppSettings.h"
#include "shell/FirstRun.h"

#include <QDir>
#include <QFile>

namespace shell {

QStringList configurationOthersMayChange(const QString& configDirectory)
{
    const QDir folder(configDirectory);
    QStringList found;
    // The folder counts as much as the files: whoever can write to it can replace even a private
    // file inside it.
    for (const QString& path : {folder.absolutePath(), folder.absoluteFilePath(QString::fromLatin1(EngineIniName)),
                                folder.absoluteFilePath(QString::fromLatin1(AppSettings::FileName))}) {
        if (engine::othersMayChange(path))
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
