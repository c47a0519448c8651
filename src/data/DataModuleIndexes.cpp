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

// A table as an index change found it, so that a failed change can put it back.
struct TableAsFound {
    explicit TableAsFound(engine::Table& table)
        : open(table.isActive()),
          masterSource(table.masterSource()),
          masterFields(table.masterFields()),
          indexName(table.indexName()),
          indexFieldNames(table.indexFieldNames()),
          row(table.getBookmark()),
          atStart(table.bof()),
          atEnd(table.eof())
    {
    }
    bool open;
    engine::DataSource* masterSource;
    QString masterFields;
    QString indexName;
    QString indexFieldNames;
    engine::Bookmark row;
    bool atStart;
    bool atEnd;
};

// After a failed change (most often an exclusive opening refused because another program has
// the table open): the table shared again, with its link and index, open on its row when it
// was open. The session stays as it was, with its passwords and every other table, so the
// windows show what they showed before.
void putBack(engine::Table& table, const TableAsFound& found)
{
    table.close();
    table.setExclusive(false);
    table.setMasterSource(found.masterSource);
    table.setMasterFields(found.masterFields);
    if (found.indexFieldNames.isEmpty())
        table.setIndexName(found.indexName);
    else
        table.setIndexFieldNames(found.indexFieldNames);
    if (!found.open)
        return;
    table.open();
    // A row that was at the start or the end, and still is, is reached the way it was (a move
    // to a bookmark leaves neither end), so the navigator greys out the same buttons as before.
    if (found.atStart)
        table.first();
    else if (found.atEnd)
        table.last();
    if (table.getBookmark() != found.row && table.bookmarkValid(found.row))
        table.gotoBookmark(found.row);
}

}  // namespace

bool TDataModule2::IndexOnFieldsExists(engine::Table& table, const QString& fields)
{
    const bool wasOpen = table.isActive();
    if (!wasOpen)
        table.open();
    bool found = false;
    for (const engine::IndexDef& index : table.indexDefs()) {
        // Whole strings are compared: an index on "Id_kategor;Kategor" does not count as one on
        // "Id_kategor".
        if (index.fields == fields)
            found = true;
    }
    if (!wasOpen)
        table.close();
    return found;
}

bool TDataModule2::EnsureIndex(engine::Table& table, const QString& name, const QString& fields)
{
    const bool wasOpen = table.isActive();
    if (IndexOnFieldsExists(table, fields))
        return true;
    const TableAsFound found(table);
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
        putBack(table, found);
        return false;
    }
    if (wasOpen && !table.isActive())
        table.open();
    return true;
}

bool TDataModule2::DropIndex(engine::Table& table, const QString& fields)
{
    const bool wasOpen = table.isActive();
    if (IndexOnFieldsExists(table, fields)) {
        const TableAsFound found(table);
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
            putBack(table, found);
            return false;
        }
    }
    if (wasOpen && !table.isActive())
        table.open();
    return true;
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
