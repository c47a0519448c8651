#include "editor/Unit7.h"

#include "controls/Application.h"
#include "controls/Dialogs.h"
#include "data/Unit2.h"
#include "engine/dataset/Database.h"

// The category copy table "Kategor2.db": made at run time with the categories' layout,
// filled from them, shown in DBGrid1 and deleted again. It always lives under the alias
// "rariz5": its database name stays "rariz5" whatever alias the main window picks, and a
// database of another name then makes the session give it a connection of its own.

namespace {

const QString kCopyAlias = QStringLiteral("rariz5");
const QString kCopyFile = QStringLiteral("Kategor2.db");

QList<engine::FieldDef> copyFields()
{
    using engine::FieldType;
    // Signed like the categories' own ids, so every category id fits (an unsigned field
    // would refuse the negative ones).
    return {
        {QStringLiteral("Id_kategor"), FieldType::Int16, 0, true},
        {QStringLiteral("Kategor"), FieldType::Text, 30, false},
    };
}

engine::IndexDefList copyIndexes()
{
    using engine::IndexOption;
    return {
        {QString(), QStringLiteral("Id_kategor"), IndexOption::Primary},
        // Ascending and case-insensitive, unlike the categories' descending "I_kategor".
        {QStringLiteral("I_kategor"), QStringLiteral("Kategor"), IndexOption::CaseInsensitive},
    };
}

void showMessage(const QString& text)
{
    controls::Application::instance().dialogs().showMessage(text);
}

}  // namespace

void TForm7::pointKategor2AtItsFile()
{
    tabKategor2.close();
    tabKategor2.setDatabaseName(kCopyAlias);
    tabKategor2.setTableName(kCopyFile);
}

void TForm7::TabKategor2Create()
{
    pointKategor2AtItsFile();
    if (tabKategor2.exists())
        return;  // creating would replace it
    tabKategor2.setFieldDefs(copyFields());
    tabKategor2.setIndexDefs(copyIndexes());
    tabKategor2.createTable();
}

void TForm7::btncreateKat2Click()
{
    if (tabKategor2.exists()) {
        showMessage(QStringLiteral("Таблица существует"));
        return;
    }
    TabKategor2Create();
    // Only reads the categories: a copy that fails part-way keeps the rows before the
    // failing one in the copy and leaves the categories as they were.
    engine::Table& categories = DataModule2->tabKategor;
    categories.open();
    tabKategor2.batchMove(categories, engine::Table::BatchMode::Append);
    categories.close();
}

void TForm7::btnDelKategor2Click()
{
    if (tabKategor2.isActive())
        tabKategor2.close();
    if (tabKategor2.exists())
        tabKategor2.deleteTable();
    else
        showMessage(QStringLiteral("Таблица не существует"));
}

void TForm7::btnShowKategor2Click()
{
    if (tabKategor2.isActive()) {
        Memo1->clear();
        for (const QString& parameter : tabKategor2.database()->params())
            Memo1->appendPlainText(parameter);
        tabKategor2.close();
    } else {
        tabKategor2.open();
    }
}
