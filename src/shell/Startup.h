#pragma once

#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/TableStore.h"

#include <QString>
#include <memory>

class TDataModule2;
class TForm1;
class TForm3;
class TformClients;
class TFormKategorLekSklad;
class TForm7;

namespace shell {

// The objects the program makes at start-up, each also kept in its unit's global variable.
// They live until the program ends; they are destroyed in the reverse order.
struct Program {
    std::unique_ptr<TDataModule2> dataModule;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm3> form3;
    std::unique_ptr<TformClients> formClients;
    std::unique_ptr<TFormKategorLekSklad> formKategorLekSklad;
    std::unique_ptr<TForm7> form7;

    Program();
    ~Program();
};

// The program's start: warns when others may change the configuration in `configDir`, reads
// it (setting it up on the first run, see prepareConfiguration) and makes the program.
std::unique_ptr<Program> startProgram(const QString& configDir, const QString& dataDir,
                                      engine::TableStore::HashCost cost = engine::TableStore::HashCost::Interactive);

// Makes the data module (which connects to its alias and may throw engine::EngineError),
// then the main window, the description, clients, linking and editor windows, in that order.
std::unique_ptr<Program> createProgram(engine::EngineConfig config, const QString& tablesPassword);

}  // namespace shell
