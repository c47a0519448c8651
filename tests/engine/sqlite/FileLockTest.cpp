#include "engine/dataset/EngineError.h"
#include "engine/storage/sqlite/FileLock.h"
#include "engine/storage/sqlite/SqliteTableStore.h"
#include "LockedRefusal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using engine::EngineError;
using engine::FileLock;
using engine::SqliteTableStore;
using enginetest::isLockedRefusal;

namespace {

using LockMode = SqliteTableStore::LockMode;

// The lock_holder helper in a process of its own, holding a table until it is destroyed
// or killed.
class Holder {
public:
    Holder(const QString& table, const char* mode)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        const QByteArray path = QFile::encodeName(table);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            ::execl(LORVAK_LOCK_HOLDER, "lock_holder", path.constData(), mode, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input_ = toChild[1];
        output_ = fromChild[0];
        line_ = readLine();
    }
    ~Holder()
    {
        ::close(input_);  // the helper exits when its input ends
        wait();
        ::close(output_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // "open", or "error " and the engine's message.
    const QString& firstLine() const { return line_; }

    void kill()
    {
        ::kill(pid_, SIGKILL);
        wait();
    }

private:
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
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    QString line_;
};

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
            SqliteTableStore::open(table_, mode);
            return true;
        } catch (const EngineError& error) {
            EXPECT_TRUE(isLockedRefusal(error.message(), table_)) << error.message().toStdString();
            return false;
        }
    }

    QTemporaryDir dir_;
    const QString table_ = dir_.filePath("kategorii.db");
};

TEST_F(TableLocks, LockFileMatrixWithinOneProcess)
{
    const QString lockPath = dir_.filePath("x.lck");
    const auto mode = [](LockMode m) { return m == LockMode::Exclusive ? FileLock::Mode::Exclusive : FileLock::Mode::Shared; };
    for (const MatrixCase& c : kMatrix) {
        SCOPED_TRACE(std::string(modeName(c.first)) + " then " + modeName(c.second));
        auto first = FileLock::tryLock(lockPath, mode(c.first));
        ASSERT_TRUE(first);
        EXPECT_EQ(FileLock::tryLock(lockPath, mode(c.second)) != nullptr, c.secondGetsIt);
        first.reset();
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
        const Holder other(table_, modeName(c.second));
        if (c.secondGetsIt)
            EXPECT_EQ(other.firstLine(), "open");
        else
            EXPECT_TRUE(other.firstLine().startsWith("error ") && isLockedRefusal(other.firstLine().mid(6), table_))
                << other.firstLine().toStdString();
    }
}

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
            for (LockMode mode : {LockMode::Shared, LockMode::Exclusive})
                EXPECT_TRUE(isLockedRefusal(refused(second, mode), second)) << refused(second, mode).toStdString();
        }
    }
    // The lock file sits beside the real file only.
    EXPECT_FALSE(QFile::exists(linkToFile + ".lck"));
    EXPECT_TRUE(QFile::exists(table_ + ".lck"));
}

TEST_F(TableLocks, KilledHolderReleasesTheTable)
{
    Holder other(table_, "exclusive");
    ASSERT_EQ(other.firstLine(), "open");
    ASSERT_FALSE(canOpen(LockMode::Shared));
    other.kill();
    EXPECT_TRUE(canOpen(LockMode::Exclusive));
}

TEST_F(TableLocks, StartedProgramsDoNotInheritTheLock)
{
    auto mine = SqliteTableStore::open(table_, LockMode::Exclusive);
    const Holder bystander(table_, "none");
    ASSERT_EQ(bystander.firstLine(), "open");
    mine.reset();
    EXPECT_TRUE(canOpen(LockMode::Exclusive));
}

}  // namespace
