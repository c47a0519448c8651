#include "data/Unit2.h"

#include "controls/Application.h"
#include "controls/Dialogs.h"
#include "controls/LockReason.h"

// Index upkeep of the data module and the open and close hooks that use it.

namespace {

const QString kKat = QStringLiteral("kat");

void showMessage(const QString& text)
{
    controls::Application::instance().dialogs().showMessage(text);
}

}  // namespace

bool TDataModule2::IndexOnFieldsExists(engine::Table& table, const QString& fields)
{
    const bool wasOpen = table.isActive();
    if (!wasOpen)
        table.open();
    bool found = false;
    for (const engine::IndexDef& index : table.indexDefs()) {
        if (index.fields == fields)
            found = true;
    }
    if (!wasOpen)
        table.close();
    return found;
}

void TDataModule2::EnsureIndex(engine::Table& table, const QString& name, const QString& fields)
{
    const bool wasOpen = table.isActive();
    if (IndexOnFieldsExists(table, fields))
        return;
    try {
        if (wasOpen)
            table.close();
        table.setExclusive(true);
        if (!table.isActive())
            table.open();
        table.addIndex(name, fields, engine::IndexOption::Descending);
        table.close();
        table.updateIndexDefs();
    } catch (...) {
        showMessage(controls::withLockReason(QStringLiteral("Ошибка при создании индекса ") + name +
                                             QStringLiteral(" -> ") + fields));
        table.close();
        table.setExclusive(false);
        ses1.close();
    }
    if (wasOpen && !table.isActive())
        table.open();
}

void TDataModule2::DropIndex(engine::Table& table, const QString& fields)
{
    const bool wasOpen = table.isActive();
    if (IndexOnFieldsExists(table, fields)) {
        if (table.masterSource()) {
            if (wasOpen)
                table.close();
            table.setMasterFields(QString());
            table.setMasterSource(nullptr);
        }
        if (!table.isActive())
            table.open();
        if (table.indexName() == kKat)
            table.setIndexName(QString());
        table.close();
        try {
            table.setExclusive(true);
            if (!table.isActive())
                table.open();
            table.deleteIndex(kKat);
            table.close();
            table.updateIndexDefs();
        } catch (...) {
            showMessage(controls::withLockReason(QStringLiteral("Ошибка при удалении индекса Kat")));
            table.close();
            table.setExclusive(false);
            ses1.close();
        }
    }
    if (wasOpen && !table.isActive())
        table.open();
}

// The flags are cleared before the check: its own reopening of the table finds them false.
void TDataModule2::tabLekarAfterOpen()
{
    if (!FirstOpenLekar)
        return;
    FirstOpenLekar = false;
    EnsureIndex(tabLekar, kKat, QStringLiteral("Id_kategor"));
}

void TDataModule2::tabKategorAfterOpen()
{
    if (!FirstOpenKategor)
        return;
    FirstOpenKategor = false;
    EnsureIndex(tabKategor, QStringLiteral("I_kategor"), QStringLiteral("Kategor"));
}

void TDataModule2::tabLekarAfterClose()
{
    tabLekar.setExclusive(false);
}
