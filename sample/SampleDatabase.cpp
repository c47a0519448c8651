#include "sample/SampleDatabase.h"

#include "engine/Stores.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/PasswordVerifier.h"
#include "engine/dataset/PrivateFiles.h"
#include "sample/SampleRows.h"

#include <QRandomGenerator>
#include <future>
#include <utility>
#include <vector>

namespace sample {

using engine::EngineError;
using engine::TableStore;

void createSampleDatabase(const QString& directory, const QString& password, TableStore::HashCost cost) {
    if (password.isEmpty())
        throw EngineError(QStringLiteral("The sample tables need a password"));
    engine::makePrivateDirectory(directory);
    createSampleTables(directory, password, cost);
}

void createSampleTables(const QString& location, const QString& password, TableStore::HashCost cost) {
    if (password.isEmpty())
        throw EngineError(QStringLiteral("The sample tables need a password"));

    std::vector<std::pair<TableLayout, std::vector<QVariantList>>> tables;
    for (const TableLayout& layout : sampleLayouts())
        tables.emplace_back(layout, sampleRows(layout));

    // One verifier for all five tables, hashed once at full cost while the tables are built,
    // each in a thread of its own with its own way to the store: building one is a few
    // durable commits, and those and the hash take longer than anything else on a first start.
    const std::shared_future<QByteArray> verifier =
        std::async(std::launch::async, [password, cost] { return engine::PasswordVerifier::make(password, cost); })
            .share();
    std::vector<std::future<void>> builds;
    for (const auto& table : tables) {
        builds.push_back(std::async(std::launch::async, [location, &table, verifier] {
            const auto where = engine::locateStore(QString(), location);
            where->create(table.first.fileName, table.first.fields, table.first.indexes, table.second, QString(),
                          TableStore::HashCost::Minimal);
            where->open(table.first.fileName, TableStore::LockMode::Exclusive)->setPasswordVerifier(verifier.get());
        }));
    }
    for (std::future<void>& build : builds)
        build.get();  // throws the first failure; the other builds end before the futures go
}

QString generatePassword() {
    QRandomGenerator* random = QRandomGenerator::system();
    QString password;
    for (int i = 0; i < 6; ++i)
        password.append(QChar(u'a' + random->bounded(26)));
    return password;
}

}  // namespace sample
