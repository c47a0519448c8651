#include "sample/SampleDatabase.h"

#include "engine/EngineError.h"
#include "engine/PasswordVerifier.h"
#include "engine/PrivateFiles.h"
#include "sample/SampleRows.h"

#include <QDir>
#include <QRandomGenerator>
#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace sample {

using engine::EngineError;
using engine::TableFile;

void createSampleDatabase(const QString& directory, const QString& password, TableFile::HashCost cost) {
    if (password.isEmpty())
        throw EngineError(QStringLiteral("The sample tables need a password"));

    std::vector<std::pair<TableLayout, std::vector<QVariantList>>> tables;
    for (const TableLayout& layout : sampleLayouts())
        tables.emplace_back(layout, sampleRows(layout));

    engine::makePrivateDirectory(directory);

    // One verifier for all five tables, hashed while they are built: the memory-hard hash
    // costs more than building them all, and hashing once per table five times as much.
    std::future<QByteArray> verifier =
        std::async(std::launch::async, [password, cost] { return engine::PasswordVerifier::make(password, cost); });
    std::vector<std::unique_ptr<TableFile>> built;
    for (const auto& [layout, rows] : tables) {
        const QString path = QDir(directory).filePath(layout.fileName);
        TableFile::create(path, layout.fields, layout.indexes);
        built.push_back(TableFile::open(path, TableFile::LockMode::Exclusive));
        built.back()->insertRows(rows);
    }
    const QByteArray protection = verifier.get();
    for (const auto& table : built)
        table->setPasswordVerifier(protection);
}

QString generatePassword() {
    QRandomGenerator* random = QRandomGenerator::system();
    QString password;
    for (int i = 0; i < 6; ++i)
        password.append(QChar(u'a' + random->bounded(26)));
    return password;
}

}  // namespace sample
