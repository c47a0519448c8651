/*
 * Decides by the presence of engine.ini whether to load the configuration or to set it up. The
 * set-up is ordered so that a new attempt can deal with what a failed one left: a stored password
 * is used again, a half-built scratch directory is thrown away, and a finished tables directory is
 * kept.
 */
#include "shell/FirstRun.h"

#include "engine/dataset/EngineError.h"
#include "engine/dataset/PrivateFiles.h"
#include "sample/SampleDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace shell {

using engine::EngineConfig;
using engine::EngineError;

namespace {

// Builds the sample tables in `tablesDir` unless it exists already.
void ensureSampleTables(const QString& tablesDir, const QString& password, engine::TableStore::HashCost cost) {
    if (QFileInfo::exists(tablesDir))
        return;
    // A sibling of the final directory, such as /data/rariz5.new for /data/rariz5, so that the
    // finished tables appear under their real name in one rename.
    const QString scratch = tablesDir + QStringLiteral(".new");
    if (QFileInfo::exists(scratch) && !QDir(scratch).removeRecursively())
        throw EngineError(QStringLiteral("Cannot remove the unfinished directory %1").arg(scratch));
    sample::createSampleDatabase(scratch, password, cost);
    if (!QDir().rename(scratch, tablesDir))
        throw EngineError(QStringLiteral("Cannot rename %1 to %2").arg(scratch, tablesDir));
}

}  // namespace

StartupConfig prepareConfiguration(const QString& configDir, const QString& dataDir,
                                   engine::TableStore::HashCost cost) {
    const QString enginePath = QDir(configDir).filePath(QString::fromLatin1(EngineIniName));
    const QString settingsPath = AppSettings::pathIn(configDir);
    // With engine.ini present but no settings file the password comes back empty; none is
    // generated on this path.
    if (QFileInfo::exists(enginePath))
        return {EngineConfig::load(enginePath), AppSettings::load(settingsPath)};

    engine::makePrivateDirectory(configDir);
    AppSettings settings = AppSettings::load(settingsPath);
    if (settings.tablesPassword().isEmpty()) {
        settings.setTablesPassword(sample::generatePassword());
        settings.save(settingsPath);
    }

    // Made absolute because engine.ini keeps this path: data/../store, with /home/u as the working
    // directory, is stored as /home/u/store/rariz5.
    const QString tablesDir = QDir::cleanPath(QDir(dataDir).absoluteFilePath(QString::fromLatin1(SampleAlias)));
    ensureSampleTables(tablesDir, settings.tablesPassword(), cost);

    EngineConfig engine;
    engine.addAlias(QString::fromLatin1(SampleAlias), tablesDir);
    engine.save(enginePath);
    return {engine, settings};
}

}  // namespace shell
