#pragma once

#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/TableStore.h"
#include "shell/AppSettings.h"

#include <QString>

namespace shell {

// The alias that the first run sets up, and the engine configuration's file name.
inline constexpr const char* SampleAlias = "rariz5";
inline constexpr const char* EngineIniName = "engine.ini";

struct StartupConfig {
    engine::EngineConfig engine;
    AppSettings settings;
};

// Loads the engine configuration and the program's settings from `configDir`.
// On the first run (no "engine.ini" there) it first sets them up:
//  1. the tables' password: the one already in the settings, else a fresh one, saved
//     at once so that a retry after a failure protects the tables the same way;
//  2. the sample tables in `dataDir`/rariz5, unless that directory already exists
//     (a user's tables are never replaced); they are built in a scratch directory
//     beside it and renamed into place when complete;
//  3. "engine.ini" with the one alias rariz5, written last: a first run that fails
//     halfway is simply run again at the next start.
// The folders it creates (with their missing parents) have mode 0700 and the table files
// 0600, whatever the umask: they hold clients' names, phones and addresses.
// Throws EngineError when something cannot be read, created or written.
StartupConfig prepareConfiguration(
    const QString& configDir = engine::EngineConfig::defaultConfigDirectory(),
    const QString& dataDir = engine::EngineConfig::defaultDataDirectory(),
    engine::TableStore::HashCost cost = engine::TableStore::HashCost::Interactive);

}  // namespace shell
