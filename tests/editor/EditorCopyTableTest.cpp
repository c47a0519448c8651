/*
 * Drives the editor's buttons that create, show, hide and delete "Kategor2.db", a copy of the
 * categories table, and compares rows, grids, messages and files on disk. Creating copies the
 * visible rows and closes both tables, so expected rows are read beforehand and the copy is shown
 * before it is compared. The show button works as a switch: it opens a closed copy and closes an
 * open one. Further tests cover a copy that fails half way, an unusable file already in its place,
 * and a second alias.
 */
#include "EditorFixture.h"

#include "data/TableLayouts.h"
#include "data/Unit2.h"
#include "editor/Unit7.h"
#include "controls/DBGrid.h"
#include "sample/SampleDatabase.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <functional>

namespace {

using Rows = QList<QPair<int, QString>>;

// The visible rows of an open table with the categories' layout, by id.
Rows rowsOf(const engine::Table& table)
{
    // Sorted by id so that two tables compare equal whatever index orders them.
    Rows rows;
    for (int i = 0; i < table.recordCount(); ++i)
        rows << qMakePair(table.valueAt(i, 0).toInt(), table.valueAt(i, 1).toString());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList filesIn(const QString& directory)
{
    // Hidden files are included, so that leftovers whose names start with a dot are noticed too;
    // sorting by name makes two listings comparable.
    return QDir(directory).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int gridRows(const controls::DBGrid* grid)
{
    // Counts what the grid's model offers for display, which drops to 0 when the table behind it
    // closes.
    return grid->model()->rowCount();
}

}  // namespace

class EditorCopyTableTest : public EditorFixture {
protected:
    QString copyPath() const { return aliasDirectory() + QStringLiteral("/Kategor2.db"); }
};

TEST_F(EditorCopyTableTest, CreateShowHideAndDeleteTheCopy)
{
    REQUIRE_FOLDER_ALIAS();
    openEditor([&] {
        Form7->btnShowKategor2->click();  // before it exists
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages()[0].startsWith("Table does not exist")) << dialogs.describe().toStdString();
        dialogs.clear();

        // This name begins with the copy's full file name, so a deletion that went by the start of
        // the name would take it along.
        QFile neighbour(aliasDirectory() + QStringLiteral("/Kategor2.db.old"));
        ASSERT_TRUE(neighbour.open(QIODevice::WriteOnly));
        neighbour.close();
        // Taken with the neighbour present and the copy absent, the state that deleting the copy
        // has to bring back.
        const QStringList filesBefore = filesIn(aliasDirectory());
        // Read now because the copying leaves the categories closed.
        const Rows categories = rowsOf(DataModule2->tabKategor);

        Form7->btncreateKat2->click();
        EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
        EXPECT_TRUE(QFile::exists(copyPath()));
        EXPECT_FALSE(Form7->tabKategor2.isActive());
        EXPECT_EQ(gridRows(Form7->DBGrid1), 0);
        // The categories were closed after the copy: their grid is empty.
        EXPECT_FALSE(DataModule2->tabKategor.isActive());
        EXPECT_EQ(gridRows(Form7->DBGrid2), 0);

        // The file exists by now, so this press must stop at the message and add nothing; the
        // comparison of rows further down would show any row copied twice.
        Form7->btncreateKat2->click();
        EXPECT_EQ(dialogs.messages(), QStringList{"Таблица существует"});
        dialogs.clear();

        Form7->btnShowKategor2->click();
        engine::Table& copy = Form7->tabKategor2;
        ASSERT_TRUE(copy.isActive());
        EXPECT_EQ(rowsOf(copy), categories);  // and the second press copied nothing
        EXPECT_EQ(gridRows(Form7->DBGrid1), categories.size());
        EXPECT_EQ(copy.fieldDefs(), layouts::kategoriiFields());  // signed ids, the id required
        // Reads the indexes back from the copy's file, so the comparison is with what was really
        // created.
        copy.updateIndexDefs();
        using engine::IndexOption;
        EXPECT_EQ(copy.indexDefs(), (engine::IndexDefList{{"", "Id_kategor", IndexOption::Primary},
                                                         {"I_kategor", "Kategor", IndexOption::CaseInsensitive}}));

        // The old text shows that the press replaces the memo's contents and does not append. This
        // press hides the copy and writes its connection parameters.
        Form7->Memo1->setPlainText(QStringLiteral("old"));
        Form7->btnShowKategor2->click();
        EXPECT_EQ(Form7->Memo1->toPlainText(), "LANGDRIVER=Pdox ANSI Cyrillic");
        EXPECT_FALSE(copy.isActive());
        EXPECT_EQ(gridRows(Form7->DBGrid1), 0);

        // Opened once more so that the deletion meets an open table.
        Form7->btnShowKategor2->click();
        ASSERT_TRUE(copy.isActive());
        Form7->btnDelKategor2->click();  // closes it first
        EXPECT_FALSE(copy.isActive());
        EXPECT_EQ(filesIn(aliasDirectory()), filesBefore);  // its own files and nothing else
        EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();

        Form7->btnDelKategor2->click();
        EXPECT_EQ(dialogs.messages(), QStringList{"Таблица не существует"});
        dialogs.clear();
        // With the file gone, showing gives the engine's error again, as it did before the copy
        // was first created.
        Form7->btnShowKategor2->click();
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages()[0].startsWith("Table does not exist")) << dialogs.describe().toStdString();
    });
}

TEST_F(EditorCopyTableTest, TheCopyHoldsTheCategoriesVisibleWhenCopying)
{
    struct Case {
        const char* name;
        std::function<void(engine::Table&)> prepare;
    };
    const Case cases[] = {
        {"as loaded", [](engine::Table&) {}},
        {"another order", [](engine::Table& t) { t.setIndexName(QStringLiteral("I_kategor")); }},
        {"filtered",
         [](engine::Table& t) {
             // Categories from id 5 upwards are hidden and must be absent from the copy.
             t.setFilter(QStringLiteral("Id_kategor < 5"));
             t.setFiltered(true);
         }},
        {"a negative id", [](engine::Table& t) { t.insertRecord({-5, QStringLiteral("Прочие")}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openEditor([&] {
            engine::Table& categories = DataModule2->tabKategor;
            c.prepare(categories);
            // What is visible after prepare() is what the copy must hold. An id of -5 has to come
            // back as -5, which needs the signed id field.
            const Rows visible = rowsOf(categories);
            Form7->btncreateKat2->click();
            Form7->btnShowKategor2->click();
            ASSERT_TRUE(Form7->tabKategor2.isActive()) << dialogs.describe().toStdString();
            EXPECT_EQ(rowsOf(Form7->tabKategor2), visible);
            Form7->btnDelKategor2->click();
            // The filter and the index are set on the module's table, which lives on through the
            // loop, so they are undone before the next case.
            categories.setFiltered(false);
            categories.setIndexName(QString());
        });
        EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
        pickAlias(0);
    }
}

TEST_F(EditorCopyTableTest, AFailedCopyKeepsTheRowsBeforeItAndLeavesTheCategoriesAlone)
{
    // Categories brought from elsewhere with longer names than the copy holds.
    Rows categories;
    {
        engine::Table wide(DataModule2->ses1);
        wide.setName(QStringLiteral("wide"));
        wide.setDatabaseName(QStringLiteral("rariz5"));
        wide.setTableName(QStringLiteral("kategorii.db"));
        wide.open();
        // The rows are read first, since deleteTable() below removes the file they come from. The
        // table is then created anew with a wider name field and filled again.
        categories = rowsOf(wide);
        wide.close();
        wide.deleteTable();
        QList<engine::FieldDef> fields = layouts::kategoriiFields();
        fields[1].size = 60;
        wide.setFieldDefs(fields);
        wide.setIndexDefs(layouts::kategoriiStoredIndexes());
        wide.createTable();
        // This is the fifth row by id. Its 41 characters fit the 60 of the widened table but not
        // the name field of the copy, so rows 0 to 3 are copied and this one fails.
        categories[4].second = QStringLiteral("Средства для лечения заболеваний суставов");  // 41 characters
        wide.open();
        for (const auto& [id, name] : categories)
            wide.insertRecord({id, name});
        // Closed here and destroyed with the block, so that this object no longer holds the file
        // when the editor copies it.
        wide.close();
    }
    openEditor([&] {
        Form7->btncreateKat2->click();
        ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
        EXPECT_TRUE(dialogs.messages()[0].contains("Kategor")) << dialogs.describe().toStdString();
        engine::Table& categoriesTable = DataModule2->tabKategor;
        // A successful copy closes the categories; a failed one leaves them open with their rows
        // unchanged.
        ASSERT_TRUE(categoriesTable.isActive());
        EXPECT_EQ(rowsOf(categoriesTable), categories);
        Form7->btnShowKategor2->click();
        ASSERT_TRUE(Form7->tabKategor2.isActive());
        // The four rows written before the failure stay, and the unfinished copy can be shown like
        // a complete one.
        EXPECT_EQ(rowsOf(Form7->tabKategor2), categories.mid(0, 4));
    });
}

TEST_F(EditorCopyTableTest, AForeignOrDamagedCopyFileGivesTheEngineErrorAndChangesNothing)
{
    REQUIRE_FOLDER_ALIAS();
    struct Case {
        const char* name;
        std::function<QByteArray()> contents;
    };
    // The foreign file is plain text. The damaged one is the real categories table cut after 600
    // bytes, so its beginning is genuine and the rest is missing.
    const Case cases[] = {
        {"foreign", [] { return QByteArray("Id_kategor;Kategor\n1;Анальгетики\n"); }},
        {"damaged", [this] { return contentsOf(aliasDirectory() + QStringLiteral("/kategorii.db")).left(600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray contents = c.contents();
        QFile file(copyPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        openEditor([&] {
            const QStringList filesBefore = filesIn(aliasDirectory());
            Form7->btnShowKategor2->click();
            ASSERT_EQ(dialogs.messages().size(), 1);
            EXPECT_TRUE(dialogs.messages()[0].contains("Kategor2.db")) << dialogs.describe().toStdString();
            EXPECT_FALSE(Form7->tabKategor2.isActive());
            // Creation is refused because a file of that name exists, whether or not it can be
            // read as a table, so the foreign contents are not overwritten.
            Form7->btncreateKat2->click();
            // value(1) is the second message, after the failed showing; if it never came, value()
            // gives an empty string where an index out of range would stop the run.
            EXPECT_EQ(dialogs.messages().value(1), "Таблица существует");
            EXPECT_EQ(filesIn(aliasDirectory()), filesBefore);
            EXPECT_EQ(contentsOf(copyPath()), contents);
        });
        // The next case expects exactly one message after its first press.
        dialogs.clear();
        pickAlias(0);
    }
}

// The copy keeps the database name "rariz5" when the user picks another alias.
class EditorCopyTableAliasTest : public ProgramFixture {
protected:
    // The test builds the program itself with two aliases, so SetUp() must not start one. The
    // constructor is the place to say so, as it runs before SetUp().
    EditorCopyTableAliasTest() { startProgramInSetUp = false; }
};

TEST_F(EditorCopyTableAliasTest, TheCopyStaysUnderRariz5WhenAnotherAliasIsPicked)
{
    REQUIRE_FOLDER_ALIAS();
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    // The second folder holds a full sample database under the same password, so a copy could be
    // made there just as well if the editor followed the picked alias.
    sample::createSampleDatabase(other.path(), password, engine::TableStore::HashCost::Minimal);
    engine::EngineConfig twoAliases = config();
    twoAliases.addAlias(QStringLiteral("apteka2"), other.path());
    program = shell::createProgram(twoAliases, password);
    Form1->show();
    pickAlias(1);

    // The script is set before VvodClick() because the checks have to run while the editor's modal
    // window is open.
    dialogs.setModalScript([&](QDialog&) {
        Form7->btncreateKat2->click();
        // Both folders are looked at: the copy must appear in that of "rariz5" and must not appear
        // in that of the alias picked.
        EXPECT_TRUE(QFile::exists(aliasDirectory() + QStringLiteral("/Kategor2.db")));
        EXPECT_FALSE(QFile::exists(other.path() + QStringLiteral("/Kategor2.db")));
        Form7->btnShowKategor2->click();
        ASSERT_TRUE(Form7->tabKategor2.isActive());
        EXPECT_EQ(Form7->tabKategor2.recordCount(), 10);
        // Its own connection, without parameters.
        Form7->Memo1->setPlainText(QStringLiteral("old"));
        Form7->btnShowKategor2->click();
        EXPECT_EQ(Form7->Memo1->toPlainText(), "");
        Form7->btnDelKategor2->click();
        EXPECT_FALSE(QFile::exists(aliasDirectory() + QStringLiteral("/Kategor2.db")));
    });
    Form1->VvodClick();
    // The script refers to local variables of this test, so it is taken out before they go out of
    // scope.
    dialogs.setModalScript({});
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}
