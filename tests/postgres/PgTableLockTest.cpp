/*
 * Checks which table locks may stand side by side, between two connections, within one and between
 * processes, and what can be read about their holders. A lock lasts as long as the object tryLock
 * returns, and a null one means refusal, so the tests steer by scope and reset. Holder keeps a
 * lock in a child process that can be killed; its first output line, locked or refused, tells the
 * test that the attempt is over.
 */
#include "ServerFixture.h"

#include "engine/storage/postgres/PgLockHolders.h"
#include "engine/storage/postgres/PgTableLock.h"

#include <QDeadlineTimer>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using engine::PgConnection;
using engine::PgParams;
using engine::PgTableLock;

namespace {

using Mode = PgTableLock::Mode;

// pg_lock_holder in a process of its own, holding its lock until destroyed or killed.
class Holder {
public:
    // Returns once the child has written its first line, has ended, or has been silent for 20
    // seconds. A login must come with a host, as a null host would end the argument list there.
    Holder(const QString& schema, const QString& table, const char* mode, const char* login = nullptr,
           const char* host = nullptr)
    {
        int toChild[2];
        int fromChild[2];
        // Close-on-exec keeps these ends out of a later Holder's child, which would otherwise hold
        // this input open and keep this child from seeing it close. The copies dup2 makes for
        // stdin and stdout do not carry the flag.
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        // Converted before the fork, since the child of a process with threads should not allocate
        // memory.
        const QByteArray schemaName = schema.toUtf8();
        const QByteArray tableName = table.toUtf8();
        pid_ = ::fork();
        // If exec fails, _exit ends the child without running the test program's cleanup, and the
        // parent reads an empty first line, which matches neither answer.
        if (pid_ == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            if (login)
                ::execl(LORVAK_PG_LOCK_HOLDER, "pg_lock_holder", schemaName.constData(), tableName.constData(), mode,
                        login, host, static_cast<char*>(nullptr));
            else
                ::execl(LORVAK_PG_LOCK_HOLDER, "pg_lock_holder", schemaName.constData(), tableName.constData(), mode,
                        static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // With the child's ends closed in the parent, read meets end of file when the child dies;
        // an open fromChild[1] would make the loop wait out its timeout.
        input_ = toChild[1];
        output_ = fromChild[0];
        QByteArray line;
        char c = 0;
        pollfd ready{output_, POLLIN, 0};
        while (::poll(&ready, 1, 20000) == 1 && ::read(output_, &c, 1) == 1 && c != '\n')
            line += c;
        line_ = QString::fromUtf8(line);
    }
    // The input is closed before the wait, as that is what tells the child to end; the other way
    // round the wait would block. After kill() the child is already reaped, and only the pipes are
    // left to close.
    ~Holder()
    {
        ::close(input_);
        wait();
        ::close(output_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    const QString& firstLine() const { return line_; }
    // SIGKILL gives the child no chance to unlock, so only the server can free its lock.
    void kill()
    {
        ::kill(pid_, SIGKILL);
        wait();
    }

private:
    void wait()
    {
        // waitpid with -1 would take any child, another Holder's too, so a process never started
        // or already reaped is passed over.
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    QString line_;
};

class PgTableLocks : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            other_ = connect();
    }
    std::unique_ptr<PgTableLock> lock(PgConnection& db, const QString& table, Mode mode)
    {
        return PgTableLock::tryLock(db, schema_, table, mode);
    }

    std::unique_ptr<PgConnection> other_;
};

const QString kTable = QStringLiteral("lek_list.DB");

}  // namespace

// Through another connection or the same one (two tables of one database component), as
// file locks between two openings.
TEST_F(PgTableLocks, aHeldLockDecidesWhatIsGranted)
{
    struct Case {
        Mode held;
        Mode asked;
        bool granted;
    };
    const Case cases[] = {
        {Mode::Shared, Mode::Shared, true},
        {Mode::Shared, Mode::Exclusive, false},
        {Mode::Exclusive, Mode::Shared, false},
        {Mode::Exclusive, Mode::Exclusive, false},
    };
    // The same connection needs a pass of its own: by itself, PostgreSQL would grant a session a
    // further advisory lock on a key it already holds.
    for (bool sameConnection : {false, true}) {
        PgConnection& asker = sameConnection ? *db_ : *other_;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(sameConnection ? "same connection" : "other connection")
                         + (c.held == Mode::Shared ? ", held shared" : ", held exclusive")
                         + (c.asked == Mode::Shared ? ", asked shared" : ", asked exclusive"));
            {
                auto held = lock(*db_, kTable, c.held);
                ASSERT_TRUE(held);
                EXPECT_EQ(bool(lock(asker, kTable, c.asked)), c.granted);
            }
            // Released: both kinds are granted again, to either connection.
            EXPECT_TRUE(lock(*other_, kTable, Mode::Exclusive));
            // Each of these locks is a temporary, released at the end of its statement, so it does
            // not stand in the way of the next.
            EXPECT_TRUE(lock(*db_, kTable, Mode::Exclusive));
            EXPECT_TRUE(lock(*other_, kTable, Mode::Shared));
        }
    }
}

TEST_F(PgTableLocks, sharedLocksOfOneConnectionAllEndBeforeAnExclusiveOne)
{
    auto first = lock(*db_, kTable, Mode::Shared);
    auto second = lock(*db_, kTable, Mode::Shared);
    ASSERT_TRUE(first && second);
    // Ending one of two must not unlock the table for the connection: an exclusive request is
    // refused from outside and from within until the second goes too.
    first.reset();
    EXPECT_FALSE(lock(*other_, kTable, Mode::Exclusive));
    EXPECT_FALSE(lock(*db_, kTable, Mode::Exclusive));
    second.reset();
    EXPECT_TRUE(lock(*other_, kTable, Mode::Exclusive));
}

TEST_F(PgTableLocks, otherTablesAndSchemasAreNotInTheWay)
{
    auto held = lock(*db_, kTable, Mode::Exclusive);
    ASSERT_TRUE(held);
    EXPECT_TRUE(lock(*other_, QStringLiteral("lek_list.db"), Mode::Exclusive));
    EXPECT_TRUE(lock(*other_, QStringLiteral("Kategor2.db"), Mode::Exclusive));
    EXPECT_TRUE(PgTableLock::tryLock(*other_, schema_ + "x", kTable, Mode::Exclusive));
    // Neither the schema nor the table may run into the other's place.
    EXPECT_NE(PgTableLock::keyFor("ab", "c"), PgTableLock::keyFor("a", "bc"));
}

// The documented key, computed by the server from the same recipe.
TEST_F(PgTableLocks, theKeyIsTheDocumentedHash)
{
    // The recipe is SHA-256 over a fixed prefix, the schema and the table in UTF-8, with a zero
    // byte between them. The first 16 hex digits, 8 bytes, are read as a signed number, so a hash
    // starting with 8 or above gives a negative key. The zero bytes keep "ab", "c" apart from "a",
    // "bc".
    PgParams names;
    names.addText(QStringLiteral("Аптека")).addText(kTable);
    const qint64 serverKey =
        db_->exec(QStringLiteral("SELECT ('x' || left(encode(sha256('lorvak table lock'::bytea || '\\x00'::bytea"
                                 " || convert_to($1::text, 'UTF8') || '\\x00'::bytea || convert_to($2::text, 'UTF8')),"
                                 " 'hex'), 16))::bit(64)::int8"),
                  names)
            .int64(0, 0);
    EXPECT_EQ(PgTableLock::keyFor(QStringLiteral("Аптека"), kTable), serverKey);
}

// A workstation that dies holding a table: the server drops its connection and the lock.
TEST_F(PgTableLocks, aKilledHoldersLockIsFreedByTheServer)
{
    Holder holder(schema_, kTable, "exclusive");
    ASSERT_EQ(holder.firstLine(), "locked");
    EXPECT_FALSE(lock(*db_, kTable, Mode::Shared));
    holder.kill();
    // The server notices the closed socket at once, yet its process may need a moment.
    std::unique_ptr<PgTableLock> afterwards;
    for (QDeadlineTimer deadline(20000); !afterwards && !deadline.hasExpired(); QThread::msleep(20))
        afterwards = lock(*db_, kTable, Mode::Exclusive);
    EXPECT_TRUE(afterwards);
}

TEST_F(PgTableLocks, aHolderInAnotherProcessIsRefusedAsAConnectionHere)
{
    auto held = lock(*db_, kTable, Mode::Shared);
    // Though refused, this holder stays in scope; it holds nothing, so the shared one after it is
    // granted.
    Holder exclusive(schema_, kTable, "exclusive");
    EXPECT_EQ(exclusive.firstLine(), "refused");
    Holder shared(schema_, kTable, "shared");
    EXPECT_EQ(shared.firstLine(), "locked");
}

// Who holds a table is read from pg_locks and pg_stat_activity, which show another role's
// sessions only in part: a role with no rights at all still reads the holder's login, host
// and time. A killed holder is no holder.
TEST_F(PgTableLocks, aRoleWithoutRightsReadsWhoHoldsATableAndSinceWhen)
{
    const QString role = schema_ + "_asker";
    db_->exec("CREATE ROLE " + db_->quoteIdentifier(role) + " NOLOGIN NOSUPERUSER");
    // Drops the role even when an ASSERT leaves the test early, and does so through db_, as other_
    // takes on the role without rights just below.
    struct DropRole {
        PgConnection& db;
        QString role;
        ~DropRole() { db.exec("DROP ROLE " + db.quoteIdentifier(role)); }
    } dropRole{*db_, role};
    other_->exec("SET ROLE " + other_->quoteIdentifier(role));

    // Cut to the whole second, for a holder's time without a fraction: a lock taken at 12:00:05.7
    // and read as 12:00:05 would fall before an uncut 12:00:05.3.
    const QDateTime before = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    Holder boris(schema_, kTable, "exclusive", "boris", "apteka-2");
    ASSERT_EQ(boris.firstLine(), "locked");
    const QDateTime after = QDateTime::currentDateTimeUtc();
    Holder vera(schema_, kTable, "shared", "vera", "apteka-3");
    ASSERT_EQ(vera.firstLine(), "refused");  // and so holds nothing

    for (bool exclusiveOnly : {true, false}) {
        SCOPED_TRACE(exclusiveOnly ? "the exclusive holder" : "every holder");
        const std::vector<engine::LockHolder> holders = engine::pgLockHolders(*other_, schema_, kTable, exclusiveOnly);
        ASSERT_EQ(holders.size(), 1u);
        EXPECT_EQ(holders[0].login, "boris");
        EXPECT_EQ(holders[0].host, "apteka-2");
        EXPECT_TRUE(holders[0].exclusive);
        EXPECT_TRUE(holders[0].since >= before && holders[0].since <= after)
            << holders[0].since.toString(Qt::ISODate).toStdString();
    }
    EXPECT_TRUE(engine::pgLockHolders(*other_, schema_, "sklad.db", false).empty());

    boris.kill();
    // Starts with one empty entry, or the loop would end before its first query.
    std::vector<engine::LockHolder> afterwards{{}};
    for (QDeadlineTimer deadline(20000); !afterwards.empty() && !deadline.hasExpired(); QThread::msleep(20))
        afterwards = engine::pgLockHolders(*other_, schema_, kTable, false);
    EXPECT_TRUE(afterwards.empty());
}

// Several shared holders, earliest first; a holder that is no program of ours (another tool
// taking the same lock) is named by its role.
TEST_F(PgTableLocks, everyOpenHolderIsNamedEarliestFirst)
{
    Holder vera(schema_, kTable, "shared", "vera", "apteka-3");
    ASSERT_EQ(vera.firstLine(), "locked");
    QThread::msleep(1100);  // a later second
    Holder boris(schema_, kTable, "shared", "boris", "apteka-2");
    ASSERT_EQ(boris.firstLine(), "locked");
    // Under this name the session tells no login, host or time, though it takes the same key
    // below. Its role, an empty host and an invalid time are expected instead, at the end of the
    // list.
    other_->exec(QStringLiteral("SET application_name = 'psql'"));
    PgParams key;
    key.addInt64(PgTableLock::keyFor(schema_, kTable));
    other_->exec(QStringLiteral("SELECT pg_advisory_lock_shared($1)"), key);

    const std::vector<engine::LockHolder> holders = engine::pgLockHolders(*db_, schema_, kTable, false);
    ASSERT_EQ(holders.size(), 3u);
    EXPECT_EQ(holders[0].login, "vera");
    EXPECT_EQ(holders[1].login, "boris");
    EXPECT_LT(holders[0].since, holders[1].since);
    EXPECT_EQ(holders[2].login, db_->exec("SELECT current_user").text(0, 0));
    EXPECT_EQ(holders[2].host, "");
    EXPECT_FALSE(holders[2].since.isValid());
    EXPECT_FALSE(holders[2].exclusive);
}
