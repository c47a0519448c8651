/*
 * Reads the pharmacy's name and address from the ini file, preferring the line's raw text to what
 * QSettings makes of it.
 */
#include "reports/PharmacySettings.h"

#include "engine/dataset/EngineError.h"
#include "text/IniValue.h"

#include <QFile>
#include <QSettings>

namespace reports {

PharmacySettings PharmacySettings::load(const QString& iniPath)
{
    QFile file(iniPath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw engine::EngineError(QStringLiteral("Cannot read the settings file %1: %2").arg(iniPath, file.errorString()));
    const QString contents = QString::fromUtf8(file.readAll());
    file.close();

    const QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw engine::EngineError(QStringLiteral("Cannot read the settings file %1").arg(iniPath));
    auto value = [&](const QString& key) {
        // QSettings splits an unquoted value at its commas, and a list of several items converts
        // to an empty string; its answer therefore serves only when the raw text yields none.
        return text::handWrittenIniValue(contents, key).value_or(ini.value(key).toString()).trimmed();
    };
    return {value(QStringLiteral("PharmacyName")), value(QStringLiteral("PharmacyAddress"))};
}

}  // namespace reports
