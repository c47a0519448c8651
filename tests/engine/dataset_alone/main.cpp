// The dataset alone, with no store linked: a session whose aliases name no store the
// program knows reports that as an engine error when a table opens.
#include "engine/dataset/EngineError.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"

#include <QString>
#include <cstdio>

int main()
{
    engine::EngineConfig config;
    config.addAlias(QStringLiteral("rariz5"), QStringLiteral("nowhere"));
    engine::Session session(config, [](const QString& alias, const QString&) -> std::unique_ptr<engine::StoreLocation> {
        throw engine::EngineError(QStringLiteral("No store for alias %1").arg(alias));
    });
    engine::Table table(session);
    table.setDatabaseName(QStringLiteral("rariz5"));
    table.setTableName(QStringLiteral("lek_list.DB"));
    try {
        table.open();
    } catch (const engine::EngineError& error) {
        if (error.message() == QStringLiteral("No store for alias rariz5"))
            return 0;
        std::fprintf(stderr, "unexpected error: %s\n", qPrintable(error.message()));
        return 1;
    }
    std::fprintf(stderr, "the table opened without a store\n");
    return 1;
}
