/*
 * Sets two connections to one schema against each other and checks what each sees of the other's
 * work: refused openings, stale updates, the data version, failed batches, replaced tables and
 * lost connections. The fixture first creates a table through one of them, whose rows, ids 1 and 2
 * with keys 10 and 11, carry the literal numbers in the tests. Failures are mostly checked by the
 * message errorOf returns, so the wording of those errors is tested too. Raw SQL goes through db_,
 * past the stores.
 */
#include "StoreFixture.h"
#include "engine/storage/postgres/PgParams.h"
#include "engine/storage/postgres/PgTableLock.h"

using namespace engine;

namespace {

using Mode = TableStore::LockMode;

const QString kTable = QStringLiteral("lek_list.DB");

// Two workstations (or two Database components) are two connections to the schema.
class PgStoreSharing : public StoreFixture {
protected:
    void SetUp() override
    {
        // A skip or failure in the base returns only from the base's SetUp, so it has to be asked
        // about before connecting.
        StoreFixture::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        first = store();
        second = store();
        first->create(kTable,
                      {{QStringLiteral("Lek_id"), FieldType::Int16, 0, true}, {QStringLiteral("Nazvan1"), FieldType::Text, 30, false}},
                      {{QString(), QStringLiteral("Lek_id"), IndexOption::Primary}},
                      {{10, QStringLiteral("Аскорбинка")}, {11, QStringLiteral("Ревит")}}, QString(),
                      TableStore::HashCost::Minimal);
    }

    // Back to the two rows the fixture made.
    void startWith(TableStore* table)
    {
        // The ids are gathered once, before the first deletion; rows are told apart by key, so the
        // original two keep their ids.
        for (const qint64 id : table->selectRowIds({})) {
            const int key = table->readRow(id)[0].toInt();
            if (key != 10 && key != 11)
                table->deleteRow(id);
        }
    }

    std::unique_ptr<PgSchema> first;
    std::unique_ptr<PgSchema> second;
};

TEST_F(PgStoreSharing, AnExclusiveOpeningAndAnyOtherKeepEachOtherOut)
{
    // Refused for this program's own lock, which the refusal names.
    const engine::Workstation& self = engine::thisWorkstation();
    // The time of the lock differs from run to run, so only the text before it and the text after
    // it are compared.
    const QString named = QStringLiteral("Table is locked by another user (%1 on %2 since ").arg(self.login, self.host);
    const QString location = first->tableLocation(kTable);
    const auto expectLocked = [&](const std::function<void()>& action) {
        const QString message = errorOf(action);
        EXPECT_TRUE(message.startsWith(named) && message.endsWith("): " + location)) << message.toStdString();
    };
    // PostgreSQL grants a session an advisory lock it already holds, so the pass over the same
    // connection checks a refusal the server's lock alone would not give.
    for (const PgSchema* other : {first.get(), second.get()}) {  // the same component's connection, and another
        {
            const auto exclusive = first->open(kTable, Mode::Exclusive);
            expectLocked([&] { other->open(kTable, Mode::Shared); });
            expectLocked([&] { other->open(kTable, Mode::Exclusive); });
            expectLocked([&] { other->remove(kTable); });
        }
        {
            const auto shared = first->open(kTable, Mode::Shared);
            EXPECT_NE(other->open(kTable, Mode::Shared), nullptr);
            expectLocked([&] { other->open(kTable, Mode::Exclusive); });
            expectLocked([&] { other->create(kTable, {{QStringLiteral("A"), FieldType::Int32, 0, false}}, {}); });
        }
        EXPECT_NE(other->open(kTable, Mode::Exclusive), nullptr);  // all closed: free again
    }
    // The refused create had one other field and no rows: had it gone through, this count would be
    // 0.
    EXPECT_EQ(first->open(kTable, Mode::Shared)->rowCount(), 2);  // the refused replacement left it whole
}

TEST_F(PgStoreSharing, AStaleUpdateIsRefusedAndAFreshOneWritesOnlyItsFields)
{
    const auto mine = first->open(kTable, Mode::Shared);
    const auto theirs = second->open(kTable, Mode::Shared);
    // The row before either side writes. Passed with an update, it is compared only in the fields
    // being written: field 1 has changed elsewhere, so that save returns false, while field 0 is
    // still 10 and may become 12.
    const QVariantList asRead = mine->readRow(1);
    EXPECT_TRUE(theirs->updateRow(1, {{1, QStringLiteral("Витамин С")}}, &asRead));
    EXPECT_FALSE(mine->updateRow(1, {{1, QStringLiteral("Аскорбиновая")}}, &asRead));
    EXPECT_EQ(mine->readRow(1), (QVariantList{10, QStringLiteral("Витамин С")}));
    // A field the other did not change is still as read: that save goes through.
    EXPECT_TRUE(mine->updateRow(1, {{0, 12}}, &asRead));
    EXPECT_EQ(theirs->readRow(1), (QVariantList{12, QStringLiteral("Витамин С")}));
    theirs->deleteRow(2);
    const QVariantList gone{11, QStringLiteral("Ревит")};
    // With the values as read, a vanished row is refused like a stale one, by returning false;
    // without them the same update throws.
    EXPECT_FALSE(mine->updateRow(2, {{1, QStringLiteral("Ревит М")}}, &gone));
    EXPECT_EQ(errorOf([&] { mine->updateRow(2, {{1, QStringLiteral("Ревит М")}}); }), QStringLiteral("Record/key deleted"));
    EXPECT_EQ(errorOf([&] { mine->deleteRow(2); }), QStringLiteral("Record/key deleted"));
}

TEST_F(PgStoreSharing, EveryCommittedChangeElsewhereShowsInTheDataVersionAtOnce)
{
    const auto watcher = first->open(kTable, Mode::Shared);
    const auto writer = second->open(kTable, Mode::Shared);
    // Order matters: the change by hand needs key 30 from the batch, and the failing insert at the
    // end needs key 20 from the first change. The one by hand shows that the version also counts
    // writes no TableStore made.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"insert", [&] { writer->insertRow({20, QStringLiteral("Нурофен")}); }},
        {"update", [&] { writer->updateRow(1, {{1, QStringLiteral("Аскорбин")}}); }},
        {"delete", [&] { writer->deleteRow(2); }},
        {"rows", [&] { writer->insertRows({{30, QVariant()}, {31, QVariant()}}); }},
        {"password", [&] { writer->setPassword(QStringLiteral("secret"), TableStore::HashCost::Minimal); }},
        {"by hand", [&] { db_->exec(QStringLiteral("UPDATE %1 SET \"Lek_id\" = 40 WHERE \"Lek_id\" = 30").arg(qualified(kTable))); }},
    };
    for (const auto& [what, change] : changes) {
        const qint64 before = watcher->dataVersion();
        EXPECT_EQ(watcher->dataVersion(), before) << what;  // nothing changed: the same
        change();
        EXPECT_NE(watcher->dataVersion(), before) << what;
    }
    EXPECT_TRUE(watcher->isProtected());
    // A failed change is no change.
    const qint64 before = watcher->dataVersion();
    EXPECT_EQ(errorOf([&] { writer->insertRow({20, QVariant()}); }), QStringLiteral("Key violation"));
    EXPECT_EQ(watcher->dataVersion(), before);
}

// Many rows go in batches of hundreds: a failure in a later batch still keeps exactly the rows
// before it, or none, and names the row; the rows keep their order.
TEST_F(PgStoreSharing, BatchInsertsKeepTheRowsBeforeAFailureOrNoneAsAsked)
{
    const auto table = first->open(kTable, Mode::Shared);
    // Row i gets key from + i, except the failing one. For (100, 4, 2, 10) the keys are 100, 101,
    // 10, 103: the third repeats the table's 10, so only 100 and 101 may be stored.
    const auto numbered = [](int from, int count, int failingAt, int failingKey) {
        std::vector<QVariantList> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({i == failingAt ? failingKey : from + i, QStringLiteral("Ряд %1").arg(i)});
        return rows;
    };
    struct Case {
        const char* what;
        int count, failingAt;
    } cases[] = {{"in the first batch", 4, 2}, {"in a later batch", 1200, 1100}, {"the last row", 1200, 1199}};
    for (const Case& c : cases) {
        // insertRows leaves the rows before its failure in the table, so without this the next
        // case would meet keys 100 and up again.
        startWith(table.get());
        EXPECT_EQ(errorOf([&] { table->insertRows(numbered(100, c.count, c.failingAt, 10)); }),
                  QStringLiteral("Key violation"))
            << c.what;
        std::vector<int> keys;
        for (const qint64 id : table->selectRowIds({}))
            keys.push_back(table->readRow(id)[0].toInt());
        std::vector<int> expected{10, 11};
        for (int i = 0; i < c.failingAt; ++i)
            expected.push_back(100 + i);
        EXPECT_EQ(keys, expected) << c.what;

        // The all-or-none call. Keys from 5000 stay clear of the rows just kept, so only the
        // repeated 11 fails, and the count stays at 2 + failingAt, 1102 in the second case. failed
        // is an index into the whole list, not into a batch.
        std::size_t failed = 0;
        EXPECT_EQ(errorOf([&] { table->insertAllRows(numbered(5000, c.count, c.failingAt, 11), &failed); }),
                  QStringLiteral("Key violation"))
            << c.what;
        EXPECT_EQ(failed, std::size_t(c.failingAt)) << c.what;
        EXPECT_EQ(table->rowCount(), qint64(expected.size())) << c.what;
    }
}

TEST_F(PgStoreSharing, AFailedReplacementLeavesTheOldTableAndARemovedOneIsGone)
{
    // Not an index three rows could give, so the 2 below shows that create wrote it: the third
    // row, counted from 0, repeats key 1.
    std::size_t failed = 99;
    EXPECT_EQ(errorOf([&] {
                  first->create(kTable, {{QStringLiteral("Lek_id"), FieldType::Int16, 0, true}},
                                {{QString(), QStringLiteral("Lek_id"), IndexOption::Primary}}, {{1}, {2}, {1}}, QString(),
                                TableStore::HashCost::Minimal, &failed);
              }),
              QStringLiteral("Key violation"));
    EXPECT_EQ(failed, 2u);
    const auto old = second->open(kTable, Mode::Shared);
    EXPECT_EQ(old->fields().size(), 2);
    EXPECT_EQ(old->rowCount(), 2);
    EXPECT_EQ(second->tableNames(), QStringList{kTable});
    EXPECT_EQ(old->selectRowIds({}), (std::vector<qint64>{1, 2}));
}

// A table removed, or replaced by a new one of its name, takes its entries in the schema's
// change log with it; another table's entries stay.
TEST_F(PgStoreSharing, ARemovedOrReplacedTableLeavesNothingInTheChangeLog)
{
    const QString other = QStringLiteral("kategorii.db");
    const QList<FieldDef> fields{{QStringLiteral("Lek_id"), FieldType::Int16, 0, true}};
    const IndexDefList key{{QString(), QStringLiteral("Lek_id"), IndexOption::Primary}};
    const auto entriesOf = [&](const QString& table) {
        PgParams params;
        params.addText(table);
        return db_->exec(QStringLiteral("SELECT count(*) FROM %1 WHERE \"$table\" = $1")
                             .arg(qualified(QStringLiteral("lorvak$changes"))),
                         params)
            .int64(0, 0);
    };
    // An insert and a delete give the log something to hold. The writer closes on return, which
    // frees the table for the removal or replacement that needs it to itself.
    const auto written = [&](const QString& table) {
        const auto writer = first->open(table, Mode::Shared);
        writer->insertRow({20});
        writer->deleteRow(writer->selectRowIds({}).front());
    };
    first->create(other, fields, key, {{1}}, QString(), TableStore::HashCost::Minimal);
    written(other);
    const qint64 othersEntries = entriesOf(other);
    ASSERT_GT(othersEntries, 0);
    const std::pair<const char*, std::function<void()>> endings[] = {
        {"removed", [&] { second->remove(kTable); }},
        {"replaced", [&] { second->create(kTable, fields, key, {{5}}, QString(), TableStore::HashCost::Minimal); }},
    };
    for (const auto& [what, end] : endings) {
        SCOPED_TRACE(what);
        first->create(kTable, fields, key, {{1}}, QString(), TableStore::HashCost::Minimal);
        written(kTable);
        ASSERT_GT(entriesOf(kTable), 0);
        end();
        // Holds for the replacement too, though its create stores row 5: the rows a table is made
        // with leave no entry.
        EXPECT_EQ(entriesOf(kTable), 0);
        EXPECT_EQ(entriesOf(other), othersEntries);
    }
}

// A workstation whose connection the server dropped (a network cut, a server restart) gets a
// readable error at its next call; what it saved before stays, and a new opening works.
TEST_F(PgStoreSharing, AKilledConnectionIsReplacedAtTheNextCallWithTheTableStillLocked)
{
    auto table = first->open(kTable, Mode::Exclusive);
    table->insertRow({20, QStringLiteral("Нурофен")});
    // The connection holding this table's lock, and no other: the tests run side by side.
    PgParams key;
    key.addInt64(PgTableLock::keyFor(schema_, kTable));
    // pg_locks shows a 64-bit advisory key in halves, the high one in classid and the low one in
    // objid, with objsubid 1. The shift joins them: classid 5 and objid 7 mean 5 * 2^32 + 7.
    const QString holders = QStringLiteral("FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 1 "
                                           "AND ((classid::bigint << 32) | objid::bigint) = $1 AND pid <> pg_backend_pid()");
    // The second argument makes the server wait up to 10 seconds for the process to end; the count
    // then shows that the lock went with it.
    const auto kill = [&] {
        db_->exec(QStringLiteral("SELECT pg_terminate_backend(pid, 10000) ") + holders, key);
        ASSERT_EQ(db_->exec(QStringLiteral("SELECT count(*)::text ") + holders, key).text(0, 0), QStringLiteral("0"));
    };
    kill();
    // Three kinds of call meet a lost connection in turn: a read here, then an insert, then the
    // data version. Row 3 was committed before the cut, so it must still be there.
    EXPECT_EQ(table->readRow(3), (QVariantList{20, QStringLiteral("Нурофен")}));
    // Exclusive again on the new connection, whatever call found the loss.
    EXPECT_TRUE(errorOf([&] { second->open(kTable, Mode::Shared); }).startsWith("Table is locked by another user"));
    kill();
    table->insertRow({21, QVariant()});
    EXPECT_EQ(table->rowCount(), 4);
    kill();
    EXPECT_GE(table->dataVersion(), 0);
    table.reset();  // the lock released on the new connection
    EXPECT_EQ(second->open(kTable, Mode::Exclusive)->rowCount(), 4);
}

}  // namespace
