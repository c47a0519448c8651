#pragma once

#include "controls/RecordingDialogs.h"
#include "engine/dataset/DataSource.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A small table "items.db" (Id 16-bit integer key, Name text of at most 10 characters,
// Price money) with four rows in Id order, open as `table` ("tabItems") behind `source`,
// the dialogs recorded and the Russian locale in force. Rows: 1 Альфа 12.5, 2 Бета null, 3 Гамма 1234.5, 4 Дельта 0.
class TableFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Recreates the table file with these rows (Id, Name, Price) and reopens the table.
    void recreate(const std::vector<QVariantList>& rows);
    // Names of the visible rows in order, as stored.
    QStringList names() const;
    QString currentName();

    QTemporaryDir dir;
    std::unique_ptr<engine::Session> session;
    std::unique_ptr<engine::Table> table;
    engine::DataSource source;
    controls::RecordingDialogs dialogs;

private:
    controls::Dialogs* previousDialogs_ = nullptr;
    QLocale previousLocale_;
};

// Types text a key per character, any letters (QTest::keyClicks takes only Latin-1 keys).
void typeText(QWidget* widget, const QString& text);

