/*
 * Runs a table of write operations one by one and checks that the commit counter rises during
 * each. Every case gets an emptied alias with a new categories table, opened in the lock mode the
 * case names, and its lambda receives both the opened table and the store that holds it. The
 * counter is read after this preparation, so that the commits of the setup are not mistaken for
 * those of the case.
 */
#include "EngineFixture.h"

#include <functional>

using namespace enginetest;

// Every change this program commits is counted (TableStore::commitsMade): the tables of this
// process take the count as their cue to ask the store again whether their rows changed, so a
// write path that did not count would leave stale rows on show. Each of the stores' write
// paths, on either store, counts its commit.

namespace {

// One operation to test. The mode is the lock under which kategorii.db is opened before write
// runs; the cases that change indexes or the password take it Exclusive.
struct WritePath {
    const char* what;
    TableStore::LockMode mode;
    std::function<void(TableStore&, StoreLocation&)> write;
};

// Must match the file name that createCategories() uses.
const QString kCategories = QStringLiteral("kategorii.db");

const WritePath kWritePaths[] = {
    {"insertRow", TableStore::LockMode::Shared,
     [](TableStore& t, StoreLocation&) { t.insertRow({9, QStringLiteral("Новая")}); }},
    {"updateRow", TableStore::LockMode::Shared,
     [](TableStore& t, StoreLocation&) {
         t.updateRow(t.selectRowIds({}).front(), {{1, QStringLiteral("Другая")}});
     }},
    {"updateRow as read", TableStore::LockMode::Shared,
     [](TableStore& t, StoreLocation&) {
         const qint64 id = t.selectRowIds({}).front();
         const QVariantList asRead = t.readRow(id);
         // A failed ASSERT leaves just this lambda; the count check in the test body still runs.
         ASSERT_TRUE(t.updateRow(id, {{1, QStringLiteral("Другая")}}, &asRead));
     }},
    {"deleteRow", TableStore::LockMode::Shared,
     [](TableStore& t, StoreLocation&) { t.deleteRow(t.selectRowIds({}).front()); }},
    {"deleteRow as read", TableStore::LockMode::Shared,
     [](TableStore& t, StoreLocation&) {
         const qint64 id = t.selectRowIds({}).front();
         const QVariantList asRead = t.readRow(id);
         ASSERT_TRUE(t.deleteRow(id, &asRead));
     }},
    {"insertRows", TableStore::LockMode::Shared,
     [](TableStore& t, StoreLocation&) { t.insertRows({{8, QStringLiteral("Восемь")}, {9, QStringLiteral("Девять")}}); }},
    {"insertRows up to a failing row", TableStore::LockMode::Shared,
     [](TableStore& t, StoreLocation&) {
         // Key 8 is free but key 1 belongs to a row of the fixture, so the call throws at its
         // second row. The count must have risen all the same.
         EXPECT_THROW(t.insertRows({{8, QStringLiteral("Восемь")}, {1, QStringLiteral("Снова")}}), EngineError);
     }},
    {"insertAllRows", TableStore::LockMode::Shared,
     [](TableStore& t, StoreLocation&) { t.insertAllRows({{8, QStringLiteral("Восемь")}}); }},
    {"addIndex", TableStore::LockMode::Exclusive,
     [](TableStore& t, StoreLocation&) { t.addIndex({QStringLiteral("byName"), QStringLiteral("Kategor"), {}}); }},
    {"deleteIndex", TableStore::LockMode::Exclusive,
     [](TableStore& t, StoreLocation&) { t.deleteIndex(QStringLiteral("I_kategor")); }},
    {"setPassword", TableStore::LockMode::Exclusive,
     [](TableStore& t, StoreLocation&) { t.setPassword(QStringLiteral("secret"), TableStore::HashCost::Minimal); }},
    {"setPasswordVerifier", TableStore::LockMode::Exclusive,
     [](TableStore& t, StoreLocation&) {
         t.setPassword(QStringLiteral("secret"), TableStore::HashCost::Minimal);
         // setPassword above already raises the count, which would satisfy the check in the test
         // body by itself. This second reading makes setPasswordVerifier prove its own commit.
         const quint64 before = TableStore::commitsMade();
         t.setPasswordVerifier(t.passwordVerifier());
         EXPECT_GT(TableStore::commitsMade(), before);
     }},
    {"create", TableStore::LockMode::Shared,
     [](TableStore&, StoreLocation& where) { where.create(QStringLiteral("novaya.db"), categoryFields(), {}); }},
    {"create with rows", TableStore::LockMode::Shared,
     [](TableStore&, StoreLocation& where) {
         where.create(QStringLiteral("novaya.db"), categoryFields(), {}, {{1, QStringLiteral("Одна")}}, QString(),
                      TableStore::HashCost::Minimal);
     }},
};

class CommitCount : public EngineFixture {};

TEST_F(CommitCount, EveryWritePathOfEitherStoreCountsItsCommit)
{
    for (const WritePath& path : kWritePaths) {
        SCOPED_TRACE(path.what);
        // Two cases create novaya.db and others change the categories, so each needs the leavings
        // of the one before removed.
        startAfresh();
        createCategories();
        const auto where = store();
        const auto opened = where->open(kCategories, path.mode);
        const quint64 before = TableStore::commitsMade();
        path.write(*opened, *where);
        // Asks for a rise, not for exactly one, so a path may commit more than once.
        EXPECT_GT(TableStore::commitsMade(), before);
    }
}

}  // namespace
