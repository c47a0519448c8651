/*
 * Builds the table that the control tests work on: a file in a temporary directory, reached
 * through an alias, a session and a data source. SetUp() replaces the application's dialogs and
 * the default locale, and TearDown() puts both back. Tests call recreate() to start over with
 * other rows; the table and source objects stay the same, so attached controls stay connected.
 */
#include "TableFixture.h"

#include "controls/Application.h"
#include "engine/Stores.h"
#include "engine/dataset/EngineConfig.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

const QString kFile = QStringLiteral("items.db");

}  // namespace

void TableFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto& app = controls::Application::instance();
    previousDialogs_ = &app.dialogs();
    app.setDialogs(&dialogs);
    engine::EngineConfig config;
    config.addAlias(QStringLiteral("test"), dir.path());
    session = std::make_unique<engine::Session>(config, engine::locateStore);
    table = std::make_unique<engine::Table>(*session);
    table->setName(QStringLiteral("tabItems"));
    table->setDatabaseName(QStringLiteral("test"));
    table->setTableName(kFile);
    source.setDataSet(table.get());
    // Known rows for the tests to count on: ids 1 to 4 in order, with a null price in the second
    // and a zero in the fourth.
    recreate({{1, "Альфа", 12.5}, {2, "Бета", QVariant()}, {3, "Гамма", 1234.5}, {4, "Дельта", 0.0}});
}

void TableFixture::TearDown()
{
    table->close();
    controls::Application::instance().setDialogs(previousDialogs_);
    QLocale::setDefault(previousLocale_);
}

void TableFixture::recreate(const std::vector<QVariantList>& rows)
{
    // The file is about to be created anew, so the table must let go of it first.
    table->close();
    const QString path = dir.filePath(kFile);
    const QList<engine::FieldDef> fields = {
        {QStringLiteral("Id"), engine::FieldType::Int16, 0, true},
        {QStringLiteral("Name"), engine::FieldType::Text, 10, false},
        {QStringLiteral("Price"), engine::FieldType::Money, 0, false},
    };
    // The unique primary index on Id is what makes a repeated id fail with a key violation.
    const engine::IndexDefList indexes = {
        {QString(), QStringLiteral("Id"), engine::IndexOption::Primary | engine::IndexOption::Unique},
    };
    engine::tableAt(path).create(fields, indexes);
    // Rows go straight into the store, past the table and its handlers. The opened store is a
    // temporary that ends with this statement, before the table opens the file.
    engine::tableAt(path).open(engine::TableStore::LockMode::Shared)->insertRows(rows);
    table->open();
}

QStringList TableFixture::names() const
{
    QStringList result;
    // Reads by row index instead of moving through the table, so a test can check names without
    // losing its current record.
    for (int i = 0; i < table->recordCount(); ++i)
        result << table->valueAt(i, 1).toString();
    return result;
}

QString TableFixture::currentName()
{
    return table->fieldByName(QStringLiteral("Name")).asString();
}

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // The character travels as the event's text with no key code, so Cyrillic letters work as
        // well as Latin ones.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}
