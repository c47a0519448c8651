#pragma once

#include "controls/Application.h"
#include "controls/RecordingDialogs.h"
#include "data/Unit2.h"
#include "engine/Stores.h"
#include "sample/SampleDatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QString values in failure output.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// A data module over a fresh sample database under the alias "rariz5", with the tables'
// password given and the dialogs recorded.
class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        sample::createSampleDatabase(dir.path(), kPassword, engine::TableStore::HashCost::Minimal);
        controls::Application::instance().setDialogs(&dialogs);
        engine::EngineConfig config;
        config.addAlias(QStringLiteral("rariz5"), dir.path());
        module = std::make_unique<TDataModule2>(config);
        module->ses1.addPassword(kPassword);
        SavedKategorId = 0;
    }
    void TearDown() override
    {
        module.reset();
        controls::Application::instance().setDialogs(nullptr);
    }

    static int currentInt(engine::Table& table, const char* field)
    {
        return table.fieldByName(QString::fromLatin1(field)).asInteger();
    }

    QString tablePath(const char* file) const { return QDir(dir.path()).filePath(QString::fromLatin1(file)); }

    // The indexes stored in a table file, read past the data module.
    engine::IndexDefList fileIndexes(const char* file) const
    {
        return engine::tableAt(tablePath(file)).open(engine::TableStore::LockMode::Shared)->readIndexDefs();
    }
    qint64 fileRowCount(const char* file) const
    {
        return engine::tableAt(tablePath(file)).open(engine::TableStore::LockMode::Shared)->rowCount();
    }
    // Changes a table file's indexes past the data module (the module's tables closed).
    void changeFileIndexes(const char* file, const std::function<void(engine::TableStore&)>& change) const
    {
        change(*engine::tableAt(tablePath(file)).open(engine::TableStore::LockMode::Exclusive));
    }

    static inline const QString kPassword = QStringLiteral("abcdef");
    QTemporaryDir dir;
    controls::RecordingDialogs dialogs;
    std::unique_ptr<TDataModule2> module;
};
