#pragma once

#include "engine/Stores.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"

#include <QString>
#include <QVariant>
#include <gtest/gtest.h>
#include <map>
#include <memory>

// Another workstation on the program's alias: a session of its own (on a server, a connection
// of its own; on a folder, locks of its own), with the tables' password, changing rows through
// table components as that workstation's windows would.
class OtherWorkstation {
public:
    OtherWorkstation(const engine::EngineConfig& config, const QString& password)
        : session_(config, engine::locateStore)
    {
        session_.addPassword(password);
    }
    ~OtherWorkstation()
    {
        tables_.clear();  // before the session
    }

    // The table file, open on this workstation (opened at the first use).
    engine::Table& table(const QString& file)
    {
        std::unique_ptr<engine::Table>& table = tables_[file];
        if (!table) {
            table = std::make_unique<engine::Table>(session_);
            table->setName(QStringLiteral("other"));
            table->setDatabaseName(QStringLiteral("rariz5"));
            table->setTableName(file);
        }
        if (!table->isActive())
            table->open();
        return *table;
    }

    // Saves `value` into `field` of the row whose `keyField` equals `key`.
    void change(const QString& file, const QString& keyField, int key, const QString& field, const QVariant& value)
    {
        engine::Table& t = table(file);
        ASSERT_TRUE(t.locate(keyField, key)) << keyField.toStdString() << " " << key;
        t.edit();
        t.fieldByName(field).setValue(value);
        t.post();
    }
    void remove(const QString& file, const QString& keyField, int key)
    {
        engine::Table& t = table(file);
        ASSERT_TRUE(t.locate(keyField, key)) << keyField.toStdString() << " " << key;
        t.deleteRecord();
    }
    void close(const QString& file) { table(file).close(); }

private:
    engine::Session session_;
    std::map<QString, std::unique_ptr<engine::Table>> tables_;
};
