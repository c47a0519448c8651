// Holds a table open from another process for the lock tests:
//   lock_holder TABLE shared|exclusive|none [LOGIN HOST]
// Prints "open" (or "error TEXT") on one line, then keeps the table open until its input
// ends or it is killed. "none" opens nothing: a bystander process. With LOGIN and HOST it
// names itself so as the table's holder, as another workstation would.
#include "engine/dataset/EngineError.h"
#include "engine/dataset/LockHolder.h"
#include "engine/storage/sqlite/SqliteTableStore.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5)
        return 2;
    if (argc == 5)
        engine::standInForWorkstation({QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4])});
    const QString path = QString::fromLocal8Bit(argv[1]);
    std::unique_ptr<engine::SqliteTableStore> table;
    if (std::strcmp(argv[2], "none") != 0) {
        const auto mode = std::strcmp(argv[2], "exclusive") == 0 ? engine::SqliteTableStore::LockMode::Exclusive
                                                                  : engine::SqliteTableStore::LockMode::Shared;
        try {
            table = engine::SqliteTableStore::open(path, mode);
        } catch (const engine::EngineError& error) {
            std::printf("error %s\n", error.what());
            std::fflush(stdout);
            return 1;
        }
    }
    std::printf("open\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
