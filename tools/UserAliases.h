#pragma once

#include "engine/dataset/EngineConfig.h"

#include <QString>

namespace tools {

// The aliases of the user's engine.ini (in the program's configuration directory), as the
// program itself sees them. Warns on the standard error, in the tool's name, when other users
// may change the file or its folder: whoever may change it may point an alias at tables of his
// own. Throws EngineError when there is no engine.ini yet or it cannot be read.
engine::EngineConfig loadUserAliases(const char* toolName);

// The location an alias names. Throws EngineError("Unknown alias: NAME").
QString aliasLocation(const engine::EngineConfig& config, const QString& aliasName);

}  // namespace tools
