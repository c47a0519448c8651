// Creates a table with many rows from another process, for the tests that kill a creation
// on its way: table_builder TABLE ROWS. Exits 0 when the table is made, 1 with the engine's
// message otherwise.
#include "engine/dataset/EngineError.h"
#include "engine/storage/sqlite/SqliteTableStore.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const QList<engine::FieldDef> fields = {{"Id", engine::FieldType::Int32, 0, true},
                                            {"Name", engine::FieldType::Text, 40, false}};
    std::vector<QVariantList> rows;
    for (int i = 0, count = std::atoi(argv[2]); i < count; ++i)
        rows.push_back({i, QStringLiteral("Строка номер %1 для заполнения").arg(i)});
    try {
        engine::SqliteTableStore::create(QString::fromLocal8Bit(argv[1]), fields,
                                  {{QString(), "Id", engine::IndexOption::Primary}, {"ByName", "Name", {}}}, rows,
                                  QString(), engine::SqliteTableStore::HashCost::Minimal);
    } catch (const engine::EngineError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
