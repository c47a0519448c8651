/*
 * Reads the user's alias configuration for the command-line tools and looks up single aliases in
 * it. A tool calls loadUserAliases once and passes the result to aliasLocation for each name.
 */
#include "UserAliases.h"

#include "engine/dataset/EngineError.h"
#include "engine/dataset/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <iostream>

namespace tools {

engine::EngineConfig loadUserAliases(const char* toolName)
{
    const QString directory = engine::EngineConfig::defaultConfigDirectory();
    const QString iniPath = directory + QStringLiteral("/engine.ini");
    if (!QFileInfo::exists(iniPath))
        throw engine::EngineError(QStringLiteral("No engine configuration at %1: start the program once first").arg(iniPath));
    // The folder counts as well as the file, since whoever may write to it can swap the file. It
    // is only a warning: loading goes on.
    for (const QString& path : {directory, iniPath}) {
        if (engine::othersMayChange(path))
            std::cerr << toolName << ": warning: other users may change " << QDir::toNativeSeparators(path).toStdString()
                      << " (forbid it with chmod go-w)\n";
    }
    return engine::EngineConfig::load(iniPath);
}

QString aliasLocation(const engine::EngineConfig& config, const QString& aliasName)
{
    const std::optional<QString> location = config.directoryOf(aliasName);
    if (!location)
        throw engine::EngineError(engine::EngineError::Kind::NotFound, QStringLiteral("Unknown alias: %1").arg(aliasName));
    return *location;
}

}  // namespace tools
