#include "sample/SampleDatabase.h"

#include "engine/EngineError.h"
#include "engine/PrivateFiles.h"
#include "sample/SampleRows.h"

#include <QDir>
#include <QRandomGenerator>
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

    for (const auto& [layout, rows] : tables) {
        const QString path = QDir(directory).filePath(layout.fileName);
        TableFile::create(path, layout.fields, layout.indexes);
        const auto table = TableFile::open(path, TableFile::LockMode::Exclusive);
        table->insertRows(rows);
        table->setPassword(password, cost);
    }
}

QString generatePassword() {
    QRandomGenerator* random = QRandomGenerator::system();
    QString password;
    for (int i = 0; i < 6; ++i)
        password.append(QChar(u'a' + random->bounded(26)));
    return password;
}

}  // namespace sample
