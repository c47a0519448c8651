/*
 * Checks which openings of one table may coexist, through the bare lock file and through the table
 * store, and what a refused opening says about the current holders. A matrix of shared and
 * exclusive pairs is tried inside this process and, through forked lock_holder helpers, across
 * processes. A helper reports over a pipe once it holds the table and lets go when its input
 * closes or it is killed, so the tests need no guessed delays to know that a lock is taken or
 * gone. The later tests build on the same fixture, give this process a workstation name and
 * compare the refusals with the records in the lock file.
 */
#include "engine/dataset/EngineError.h"
#include "engine/storage/sqlite/FileLock.h"
#include "engine/storage/sqlite/SqliteTableStore.h"
#include "LockedRefusal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// Readable QString values in failure output.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

using engine::EngineError;
using engine::FileLock;
using engine::SqliteTableStore;
using engine::LockHolder;
using engine::TableLockedError;
using enginetest::isLockedRefusal;

namespace {

using LockMode = SqliteTableStore::LockMode;

// The lock_holder helper in a process of its own, holding a table until it is destroyed
// or killed.
class Holder {
public:
    // Returns only after the helper has reported its first line, so by then the table is held or
    // the opening was refused. If the pipes or the fork fail, that line stays empty and a test
    // comparing it with "open" stops.
    Holder(const QString& table, const char* mode, const char* login = nullptr, const char* host = nullptr)
    {
        int toChild[2];
        int fromChild[2];
        // Close-on-exec keeps the raw pipe ends out of started programs. A helper that inherited a
        // write end of an input pipe would keep that input from ending, and the destructor would
        // wait forever.
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        // Encoded before the fork, so that the child allocates nothing between fork and exec.
        const QByteArray path = QFile::encodeName(table);
        pid_ = ::fork();
        // The copies dup2 makes lack the close-on-exec flag and survive as the helper's standard
        // input and output. If exec fails, _exit closes them and the parent reads an empty line.
        if (pid_ == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            // The helper accepts either two arguments or four, so a login needs a host with it; a
            // null host would end the list early.
            if (login)
                ::execl(LORVAK_LOCK_HOLDER, "lock_holder", path.constData(), mode, login, host, static_cast<char*>(nullptr));
            else
                ::execl(LORVAK_LOCK_HOLDER, "lock_holder", path.constData(), mode, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // The child's ends are closed on this side by now, so a helper that dies shows up as the
        // end of output_.
        input_ = toChild[1];
        output_ = fromChild[0];
        line_ = readLine();
    }
    ~Holder()
    {
        ::close(input_);  // the helper exits when its input ends
        // Waiting for the exit guarantees that the helper's locks are gone when the destructor
        // returns; the next matrix case relies on that.
        wait();
        ::close(output_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // "open", or "error " and the engine's message.
    const QString& firstLine() const { return line_; }

    // SIGKILL leaves the helper no chance to clean up, so its record stays in the lock file while
    // the kernel drops its locks. The wait makes that complete before the test goes on.
    void kill()
    {
        ::kill(pid_, SIGKILL);
        wait();
    }

private:
    // Reads one byte at a time up to the newline, which is dropped. Each byte may take up to ten
    // seconds; a timeout or the end of the pipe returns what has arrived so far.
    QString readLine() const
    {
        QByteArray line;
        char c = 0;
        pollfd ready{output_, POLLIN, 0};
        while (::poll(&ready, 1, 10000) == 1 && ::read(output_, &c, 1) == 1 && c != '\n')
            line += c;
        return QString::fromUtf8(line);
    }
    void wait()
    {
        // After a kill() the destructor comes here again. The -1 stops a second waitpid, which
        // would otherwise wait for whatever child this process has.
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    QString line_;
};

// secondGetsIt tells whether the second opening succeeds while the first is still held.
struct MatrixCase {
    LockMode first;
    LockMode second;
    bool secondGetsIt;
};
const MatrixCase kMatrix[] = {
    {LockMode::Shared, LockMode::Shared, true},
    {LockMode::Shared, LockMode::Exclusive, false},
    {LockMode::Exclusive, LockMode::Shared, false},
    {LockMode::Exclusive, LockMode::Exclusive, false},
};

// The words are also the mode argument lock_holder understands, not just trace text.
const char* modeName(LockMode mode)
{
    return mode == LockMode::Exclusive ? "exclusive" : "shared";
}

class TableLocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        SqliteTableStore::create(table_, {{"Id", engine::FieldType::Int32}}, {{"", "Id", engine::IndexOption::Primary}});
    }

    // Whether this process can open the table now; any failure must be the lock error.
    bool canOpen(LockMode mode) const
    {
        try {
            // The returned store is dropped at the end of the statement, so a successful probe
            // leaves the table unlocked.
            SqliteTableStore::open(table_, mode);
            return true;
        } catch (const EngineError& error) {
            EXPECT_TRUE(isLockedRefusal(error.message(), table_)) << error.message().toStdString();
            return false;
        }
    }

    QTemporaryDir dir_;
    // Built from dir_, which therefore has to be declared before it.
    const QString table_ = dir_.filePath("kategorii.db");
};

// Two holders in one process must conflict just as two processes do. Locks owned by the process as
// a whole, such as classic fcntl record locks, would let the second one through.
TEST_F(TableLocks, LockFileMatrixWithinOneProcess)
{
    const QString lockPath = dir_.filePath("x.lck");
    const auto mode = [](LockMode m) { return m == LockMode::Exclusive ? FileLock::Mode::Exclusive : FileLock::Mode::Shared; };
    for (const MatrixCase& c : kMatrix) {
        SCOPED_TRACE(std::string(modeName(c.first)) + " then " + modeName(c.second));
        auto first = FileLock::tryLock(lockPath, mode(c.first));
        ASSERT_TRUE(first);
        // A refused tryLock returns null instead of throwing. A granted one is a temporary,
        // released before the next line.
        EXPECT_EQ(FileLock::tryLock(lockPath, mode(c.second)) != nullptr, c.secondGetsIt);
        first.reset();
        // With the first lock gone the second mode must succeed, which shows that the first lock
        // caused the refusal.
        EXPECT_TRUE(FileLock::tryLock(lockPath, mode(c.second)));
    }
}

TEST_F(TableLocks, TableOpeningMatrixWithinOneProcess)
{
    for (const MatrixCase& c : kMatrix) {
        SCOPED_TRACE(std::string(modeName(c.first)) + " then " + modeName(c.second));
        auto first = SqliteTableStore::open(table_, c.first);
        EXPECT_EQ(canOpen(c.second), c.secondGetsIt);
        first.reset();
        EXPECT_TRUE(canOpen(c.second));
    }
}

TEST_F(TableLocks, TableOpeningMatrixAcrossProcesses)
{
    for (const MatrixCase& c : kMatrix) {
        SCOPED_TRACE(std::string("other process ") + modeName(c.first) + ", this one " + modeName(c.second));
        const Holder other(table_, modeName(c.first));
        ASSERT_EQ(other.firstLine(), "open");
        EXPECT_EQ(canOpen(c.second), c.secondGetsIt);
    }
    // And the other way round: the other process sees our locks.
    for (const MatrixCase& c : kMatrix) {
        SCOPED_TRACE(std::string("this process ") + modeName(c.first) + ", other one " + modeName(c.second));
        const auto mine = SqliteTableStore::open(table_, c.first);
        // Declared after the store, so the helper has exited before this process releases its own
        // lock.
        const Holder other(table_, modeName(c.second));
        // A refused helper prints "error " and the engine's message; mid(6) skips that
        // six-character prefix.
        if (c.secondGetsIt)
            EXPECT_EQ(other.firstLine(), "open");
        else
            EXPECT_TRUE(other.firstLine().startsWith("error ") && isLockedRefusal(other.firstLine().mid(6), table_))
                << other.firstLine().toStdString();
    }
}

// A lock tied to the path as typed would let a table be opened twice through a symbolic link.
// Links to the file and to its folder are tried, each as the first and as the second name.
TEST_F(TableLocks, EveryNameOfATableSharesItsLock)
{
    QTemporaryDir elsewhere;
    const QString linkToFile = elsewhere.filePath("link.db");
    const QString linkToFolder = elsewhere.filePath("folder");
    ASSERT_TRUE(QFile::link(table_, linkToFile));
    ASSERT_TRUE(QFile::link(dir_.path(), linkToFolder));
    const auto refused = [](const QString& name, LockMode mode) {
        try {
            SqliteTableStore::open(name, mode);
            return QStringLiteral("opened");
        } catch (const EngineError& error) {
            return error.message();
        }
    };
    for (const QString& link : {linkToFile, linkToFolder + "/kategorii.db"}) {
        for (bool throughLinkFirst : {false, true}) {
            const QString first = throughLinkFirst ? link : table_;
            const QString second = throughLinkFirst ? table_ : link;
            SCOPED_TRACE((first + " then " + second).toStdString());
            const auto holder = SqliteTableStore::open(first, LockMode::Exclusive);
            // The refusal is checked against the name the caller used, not the one the link
            // resolves to.
            for (LockMode mode : {LockMode::Shared, LockMode::Exclusive})
                EXPECT_TRUE(isLockedRefusal(refused(second, mode), second)) << refused(second, mode).toStdString();
        }
    }
    // The lock file sits beside the real file only.
    EXPECT_FALSE(QFile::exists(linkToFile + ".lck"));
    // The holders are closed by now, so the lock file outlives them; its existence alone does not
    // mean that the table is locked.
    EXPECT_TRUE(QFile::exists(table_ + ".lck"));
}

TEST_F(TableLocks, KilledHolderReleasesTheTable)
{
    Holder other(table_, "exclusive");
    ASSERT_EQ(other.firstLine(), "open");
    // Shows that the lock really was in force, or the success after the kill would prove nothing.
    ASSERT_FALSE(canOpen(LockMode::Shared));
    other.kill();
    EXPECT_TRUE(canOpen(LockMode::Exclusive));
}

TEST_F(TableLocks, StartedProgramsDoNotInheritTheLock)
{
    auto mine = SqliteTableStore::open(table_, LockMode::Exclusive);
    const Holder bystander(table_, "none");
    // The "open" line proves that the exec has happened. Until then the forked child still has
    // copies of this process's descriptors; one surviving the exec would keep the table locked
    // after the reset below.
    ASSERT_EQ(bystander.firstLine(), "open");
    mine.reset();
    EXPECT_TRUE(canOpen(LockMode::Exclusive));
}

// Has login and host lines but not the "lorvak holder 1" line that starts the other records, so
// the refusal must name nobody.
const char kHostileJunk[] = "\x01\x02login=mallory\nhost=x\n";

// --- Who holds a table ------------------------------------------------------------------

// This process is "anna on apteka-1"; the holders in other processes name themselves.
class LockHolders : public TableLocks {
protected:
    void SetUp() override
    {
        TableLocks::SetUp();
        engine::standInForWorkstation({"anna", "apteka-1"});
    }
    void TearDown() override { engine::standInForWorkstation(self_); }

    // The refusal of an opening in `mode`; fails the test when the table opens.
    TableLockedError refusal(LockMode mode) const
    {
        try {
            SqliteTableStore::open(table_, mode);
        } catch (const TableLockedError& error) {
            return error;
        }
        ADD_FAILURE() << "the table opened";
        // Reached only after the failure is recorded. An error without holders makes the callers'
        // size checks stop before they index the list.
        return TableLockedError(table_, {}, false, {});
    }

    // Taken when the fixture is constructed, before SetUp replaces the name.
    const engine::Workstation self_ = engine::thisWorkstation();
};

// Records keep whole seconds. With a lower bound of 12:00:05.700, a holder recorded in that same
// second as 12:00:05 would seem too early; cutting the bound to 12:00:05 avoids this.
QDateTime nowToTheSecond()
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
}

TEST_F(LockHolders, TheRefusalNamesTheHolderAndSinceWhenNeverTheAsker)
{
    struct Case {
        const char* held;
        LockMode asked;
        bool heldExclusively;
    };
    const Case cases[] = {
        {"exclusive", LockMode::Shared, true},
        {"exclusive", LockMode::Exclusive, true},
        {"shared", LockMode::Exclusive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " holder, asked " + modeName(c.asked));
        const QDateTime before = nowToTheSecond();
        const Holder boris(table_, c.held, "boris", "apteka-2");
        ASSERT_EQ(boris.firstLine(), "open");
        const QDateTime after = QDateTime::currentDateTimeUtc();

        const TableLockedError error = refusal(c.asked);
        // tableName() is the bare file name, while the message ends with the full path.
        EXPECT_EQ(error.tableName(), "kategorii.db");
        EXPECT_EQ(error.heldExclusively(), c.heldExclusively);
        ASSERT_EQ(error.holders().size(), 1u);
        const LockHolder& holder = error.holders()[0];
        EXPECT_EQ(holder.login, "boris");
        EXPECT_EQ(holder.host, "apteka-2");
        EXPECT_EQ(holder.exclusive, c.heldExclusively);
        EXPECT_TRUE(holder.since >= before && holder.since <= after)
            << holder.since.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(error.message(), "Table is locked by another user (boris on apteka-2 since " +
                                       holder.since.toLocalTime().toString("HH:mm") + "): " + table_);
    }
}

// Each shared holder has a record of its own; one killed without cleaning up leaves it in
// the file, where nobody believes it any more.
TEST_F(LockHolders, EveryOpenHolderIsNamedEarliestFirstAndAKilledOnesRecordIsNotBelieved)
{
    Holder boris(table_, "shared", "boris", "apteka-2");
    ASSERT_EQ(boris.firstLine(), "open");
    // 1100 ms always crosses into another whole second, so the two recorded times differ and the
    // order of the holders is certain.
    QThread::msleep(1100);  // a later second
    const Holder vera(table_, "shared", "vera", "apteka-3");
    ASSERT_EQ(vera.firstLine(), "open");

    // Only an exclusive request is refused by shared holders, so this is the way to have them
    // listed.
    TableLockedError error = refusal(LockMode::Exclusive);
    EXPECT_FALSE(error.heldExclusively());
    ASSERT_EQ(error.holders().size(), 2u);
    EXPECT_EQ(error.holders()[0].login, "boris");
    EXPECT_EQ(error.holders()[1].login, "vera");
    EXPECT_LT(error.holders()[0].since, error.holders()[1].since);
    EXPECT_TRUE(error.message().startsWith("Table is locked by other users (boris on apteka-2 since "))
        << error.message().toStdString();

    boris.kill();
    QFile lockFile(table_ + ".lck");
    ASSERT_TRUE(lockFile.open(QIODevice::ReadOnly));
    // Makes sure the dead holder's record is present, so that its absence from the next refusal
    // comes from its missing lock and not from an emptied file.
    ASSERT_TRUE(lockFile.readAll().contains("login=boris"));  // still there
    error = refusal(LockMode::Exclusive);
    ASSERT_EQ(error.holders().size(), 1u);
    EXPECT_EQ(error.holders()[0].login, "vera");
    EXPECT_FALSE(error.message().contains("boris")) << error.message().toStdString();
}

// Whoever may write the lock file may put anything into it and hold it: a record is only
// shown, cut to its slot and its lengths, its control and direction characters made visible.
TEST_F(LockHolders, AHostileRecordIsShownHarmlessly)
{
    const QByteArray longLogin = "\x1b[31m" + QStringLiteral("Ж").repeated(200).toUtf8();
    struct Case {
        const char* what;
        QByteArray slot0;
        QByteArray slot1;  // unlocked: never read
        QString message;
    };
    // Names are cut to 32 characters and an ellipsis. In the first case the escape character and
    // "[31m" take 5, leaving 27 of the 200 letters. In the last, 29 bytes precede the 600 letters,
    // so the record passes the 512-byte slot; its host comes first and is still read.
    const Case cases[] = {
        {"control characters, a long login, no time",
         "lorvak holder 1\nlogin=" + longLogin + "\nhost=apteka\xe2\x80\xae\x07\xff\nsince=12:00\nmode=exclusive\n",
         "lorvak holder 1\nlogin=mallory\nhost=x\n",
         "Table is locked by another user (?[31m" + QStringLiteral("Ж").repeated(27) + QChar(0x2026) +
             " on apteka??" + QChar(0xFFFD) + "): "},
        {"no record of the program's", QByteArray(kHostileJunk, sizeof kHostileJunk - 1), {},
         "Table is locked by another user: "},
        {"a record running on past its slot",
         "lorvak holder 1\nhost=h\nlogin=" + QByteArray(600, 'a'), "lorvak holder 1\nlogin=mallory\n",
         "Table is locked by another user (" + QString(32, u'a') + QChar(0x2026) + " on h): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Eight megabytes, with the records in the first two slots.
        QByteArray content(8 << 20, 'x');
        // Slots are 512 bytes long, the second starting at offset 512. Each replacement is as long
        // as what it replaces, so the file keeps its size.
        content.replace(0, c.slot0.size(), c.slot0);
        if (!c.slot1.isEmpty())
            content.replace(512, c.slot1.size(), c.slot1);
        const QByteArray lockPath = QFile::encodeName(table_ + ".lck");
        const int hostile = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(hostile, 0);
        ASSERT_EQ(::write(hostile, content.constData(), size_t(content.size())), content.size());
        // The braces zero the other members: l_start then means the start of the file, and
        // F_OFD_SETLK requires l_pid to be 0.
        struct flock slot0 {};
        slot0.l_type = F_WRLCK;
        slot0.l_whence = SEEK_SET;
        slot0.l_len = 512;
        // The flock on the whole file is what refuses the opening; the record lock on the first
        // 512 bytes marks that slot's record as belonging to a live holder. Both belong to this
        // open descriptor and end with its close.
        ASSERT_EQ(::flock(hostile, LOCK_EX), 0);
        ASSERT_EQ(::fcntl(hostile, F_OFD_SETLK, &slot0), 0);

        const TableLockedError error = refusal(LockMode::Shared);
        EXPECT_EQ(error.message(), c.message + table_);
        ::close(hostile);
    }
}

}  // namespace
