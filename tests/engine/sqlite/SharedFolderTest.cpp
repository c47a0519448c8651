// A folder shared with everyone (mode 1777), where another user plants files and links under
// the names of a user's table: the user's program must not act on them.
#include "engine/dataset/EngineError.h"
#include "engine/storage/sqlite/SqliteTableStore.h"
#include "OrdinaryUser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

using engine::EngineError;
using engine::FieldDef;
using engine::FieldType;
using engine::IndexDefList;
using engine::IndexOption;
using engine::SqliteTableStore;
using namespace ordinaryuser;

namespace {

using LockMode = SqliteTableStore::LockMode;

const QList<FieldDef> kFields{{"Id", FieldType::Int32, 0, true}, {"Nazvan", FieldType::Text, 30, false}};
const IndexDefList kPrimaryKey{{"", "Id", IndexOption::Primary}};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void makeTable(const QString& path, const QString& name)
{
    SqliteTableStore::create(path, kFields, kPrimaryKey, {{1, name}}, QString(), SqliteTableStore::HashCost::Minimal);
}

// The name of the one row, or the engine's error.
QString openAndRead(const QString& path)
{
    try {
        const auto table = SqliteTableStore::open(path, LockMode::Shared);
        return table->readRow(table->selectRowIds({}).at(0)).at(1).toString();
    } catch (const EngineError& error) {
        return "error " + error.message();
    }
}

QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EngineError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!runningAsRoot())
            GTEST_SKIP() << "needs a second user";
        ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0711), 0);  // others pass through
        ASSERT_TRUE(QDir().mkdir(shared_));
        ASSERT_EQ(::chmod(QFile::encodeName(shared_).constData(), 01777), 0);
        ASSERT_TRUE(QDir().mkdir(private_));
    }

    // A rollback journal that would turn a table of this layout holding one row into one
    // holding "подлог": the journal of such a table, taken in the middle of a change.
    QByteArray forgedJournal() const
    {
        const QString source = dir_.filePath("source.DB");
        makeTable(source, QStringLiteral("подлог"));
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(source).constData(), &db);
        // Without syncing, SQLite marks the journal as complete from its first write.
        sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN; UPDATE data SET Nazvan = 'x' WHERE Id = 1", nullptr,
                     nullptr, nullptr);
        const QByteArray journal = fileBytes(source + "-journal");
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        EXPECT_FALSE(journal.isEmpty());
        return journal;
    }

    QTemporaryDir dir_;
    const QString shared_ = dir_.filePath("obshchaya");
    const QString private_ = dir_.filePath("moya");
};

TEST_F(SharedFolder, AJournalPlantedByAnotherUserIsRefusedAndNothingIsPlayedBack)
{
    const QString table = shared_ + "/lek_list.DB";
    const QString journal = table + "-journal";
    const QByteArray forged = forgedJournal();
    const QString elsewhere = shared_ + "/zhurnal";
    struct Case {
        const char* what;
        std::function<QString()> plant;  // run as the other user
        QString error;
    };
    const auto write = [&](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(forged) == forged.size() ? QStringLiteral("planted")
                                                                                       : file.errorString();
    };
    const Case cases[] = {
        {"a journal of his own", [&] { return write(journal); },
         table + ": refusing the journal " + journal + ": it belongs to another user"},
        {"a link to a journal of his own",
         [&] {
             const QString written = write(elsewhere);
             return ::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(journal).constData()) == 0
                        ? written
                        : QStringLiteral("no link");
         },
         table + ": refusing the journal " + journal + ": it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeTable(table, QStringLiteral("Аспирин"));
        const QByteArray before = fileBytes(table);
        ASSERT_EQ(asOrdinaryUser(c.plant), "planted");

        EXPECT_EQ(openAndRead(table), "error " + c.error);
        EXPECT_EQ(errorOf([&] { SqliteTableStore::open(table, LockMode::Exclusive); }), c.error);
        EXPECT_EQ(fileBytes(table), before);
        EXPECT_EQ(fileBytes(journal), forged);

        // Once the journal is gone, the table is the user's as before.
        ASSERT_EQ(::unlink(QFile::encodeName(journal).constData()), 0);
        EXPECT_EQ(openAndRead(table), "Аспирин");
        QFile::remove(elsewhere);
    }
}

TEST_F(SharedFolder, AJournalPlantedWhileTheTableIsOpenIsNotPlayedBackEither)
{
    // SQLite looks for a journal to play back at every read, not only at the opening.
    const QString table = shared_ + "/lek_list.DB";
    const QString journal = table + "-journal";
    const QByteArray forged = forgedJournal();
    makeTable(table, QStringLiteral("Аспирин"));
    const auto open = SqliteTableStore::open(table, LockMode::Shared);
    const qint64 row = open->selectRowIds({}).at(0);
    const QByteArray before = fileBytes(table);
    ASSERT_EQ(asOrdinaryUser([&] {
                  QFile file(journal);
                  return file.open(QIODevice::WriteOnly) && file.write(forged) == forged.size() ? QStringLiteral("planted")
                                                                                                 : file.errorString();
              }),
              "planted");

    const QString refused = "lek_list.DB: refusing the journal " + journal + ": it belongs to another user";
    EXPECT_EQ(errorOf([&] { open->readRow(row); }), refused);
    EXPECT_EQ(errorOf([&] { open->insertRow({2, QStringLiteral("Бинт")}); }), refused);
    EXPECT_EQ(fileBytes(table), before);
    EXPECT_EQ(fileBytes(journal), forged);

    ASSERT_EQ(::unlink(QFile::encodeName(journal).constData()), 0);
    EXPECT_EQ(open->readRow(row).at(1).toString(), "Аспирин");
    open->insertRow({2, QStringLiteral("Бинт")});
    EXPECT_EQ(open->rowCount(), 2);
}

TEST_F(SharedFolder, AJournalOfTheTablesOwnerOrOfTheUserOpeningItIsPlayedBack)
{
    // The same journal, now a genuine one: left by the owner, or by the user opening the
    // table, who may write the table anyway.
    const QString table = shared_ + "/lek_list.DB";
    const QByteArray forged = forgedJournal();
    for (const bool tableOfTheOtherUser : {false, true}) {
        SCOPED_TRACE(tableOfTheOtherUser ? "the other user's table" : "the user's own table");
        makeTable(table, QStringLiteral("Аспирин"));
        QFile journal(table + "-journal");
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write(forged);
        journal.close();
        if (tableOfTheOtherUser)
            handToOrdinaryUser(table);
        EXPECT_EQ(openAndRead(table), "подлог");
        EXPECT_FALSE(QFileInfo::exists(journal.fileName()));
        SqliteTableStore::remove(table);
    }
}

// Links planted in the shared folder under the name of the user's table, leading to a table
// of the user's private folder.
class SharedFolderLinks : public SharedFolder {
protected:
    void SetUp() override
    {
        SharedFolder::SetUp();
        if (IsSkipped())
            return;
        makeTable(target_, QStringLiteral("Аспирин"));
    }

    // Makes the link as the other user, or as this one.
    void plantLink(const QString& link, const QString& pointsTo, bool byOtherUser)
    {
        const auto make = [&] {
            return ::symlink(QFile::encodeName(pointsTo).constData(), QFile::encodeName(link).constData()) == 0
                       ? QStringLiteral("planted")
                       : QStringLiteral("no link");
        };
        ASSERT_EQ(byOtherUser ? asOrdinaryUser(make) : make(), "planted");
    }

    const QString link_ = shared_ + "/lek_list.DB";
    const QString target_ = private_ + "/lek_list.DB";
};

TEST_F(SharedFolderLinks, ALinkIsFollowedOnlyWhereTheSystemsProtectionWouldFollowIt)
{
    const QString refused = "Refusing to follow the symbolic link " + link_ +
                            ": it belongs to another user of a folder shared with everyone";
    struct Case {
        const char* what;
        int folderMode;
        bool folderOfTheOtherUser;
        bool linkOfTheOtherUser;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a shared folder", 01777, false, true, false},
        {"the user's own link in a shared folder", 01777, false, false, true},
        {"the folder owner's link in a shared folder", 01777, true, true, true},
        {"another user's link in a folder without the sticky bit", 0777, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(QFile::encodeName(shared_).constData(), mode_t(c.folderMode)), 0);
        ASSERT_EQ(::chown(QFile::encodeName(shared_).constData(), c.folderOfTheOtherUser ? kOrdinaryUser : 0, 0), 0);
        plantLink(link_, target_, c.linkOfTheOtherUser);
        const QByteArray before = fileBytes(target_);

        // Open, create (a tool's --replace), remove (the editor's copy table), in that order.
        EXPECT_EQ(openAndRead(link_), c.followed ? QString("Аспирин") : "error " + refused);
        EXPECT_EQ(errorOf([&] { makeTable(link_, QStringLiteral("новая")); }), c.followed ? "<no error>" : refused);
        EXPECT_EQ(openAndRead(target_), c.followed ? "новая" : "Аспирин");
        EXPECT_EQ(errorOf([&] { SqliteTableStore::remove(link_); }), c.followed ? "<no error>" : refused);
        EXPECT_EQ(QFileInfo::exists(target_), !c.followed);
        if (!c.followed) {
            EXPECT_EQ(fileBytes(target_), before);
        }
        EXPECT_TRUE(QFileInfo(link_).isSymLink());  // the link itself is left alone

        ASSERT_TRUE(QFile::remove(link_));
        if (!QFileInfo::exists(target_))
            makeTable(target_, QStringLiteral("Аспирин"));
    }
}

TEST_F(SharedFolderLinks, AnotherUsersLinkToAFolderOrALockFileIsNotFollowedEither)
{
    // A folder of the path linked to the private one.
    const QString folderLink = shared_ + "/papka";
    plantLink(folderLink, private_, true);
    EXPECT_EQ(openAndRead(folderLink + "/lek_list.DB"),
              "error Refusing to follow the symbolic link " + folderLink +
                  ": it belongs to another user of a folder shared with everyone");

    // A lock file planted as a link, where the user's table has none yet: opening it would
    // take the file it points at, here the user's private table.
    const QString table = shared_ + "/sklad.db";
    makeTable(table, QStringLiteral("Бинт"));
    ASSERT_TRUE(QFile::remove(table + ".lck"));
    const QByteArray before = fileBytes(target_);
    plantLink(table + ".lck", target_, true);
    EXPECT_EQ(openAndRead(table), "error Cannot open the lock file " + table + ".lck: Too many levels of symbolic links");
    EXPECT_EQ(fileBytes(target_), before);
}

}  // namespace
