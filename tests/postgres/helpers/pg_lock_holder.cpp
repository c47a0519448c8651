// Holds a table lock from another process, as a second workstation would:
//   pg_lock_holder SCHEMA TABLE shared|exclusive [LOGIN HOST]   (the server's URI in LORVAK_TEST_POSTGRES)
// With LOGIN and HOST its connection names it so, as another workstation's would.
// Prints "locked", "refused" or "error TEXT" on one line, then keeps its connection and lock
// until its input ends or it is killed.
#include "engine/dataset/EngineError.h"
#include "engine/dataset/LockHolder.h"
#include "engine/storage/postgres/PgConnection.h"
#include "engine/storage/postgres/PgTableLock.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 6)
        return 2;
    if (argc == 6)
        engine::standInForWorkstation({QString::fromUtf8(argv[4]), QString::fromUtf8(argv[5])});
    const auto mode = std::strcmp(argv[3], "exclusive") == 0 ? engine::PgTableLock::Mode::Exclusive
                                                              : engine::PgTableLock::Mode::Shared;
    std::unique_ptr<engine::PgConnection> connection;
    std::unique_ptr<engine::PgTableLock> lock;
    try {
        connection = engine::PgConnection::open(qEnvironmentVariable("LORVAK_TEST_POSTGRES"));
        lock = engine::PgTableLock::tryLock(*connection, QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]), mode);
    } catch (const engine::EngineError& error) {
        std::printf("error %s\n", error.what());
        std::fflush(stdout);
        return 1;
    }
    std::printf(lock ? "locked\n" : "refused\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
