/*
 * Runs lorvak-table and lorvak-import-paradox against a disk that is full or read-only and
 * compares exit codes and error texts with the expected ones. The fixture builds its tables and
 * files on a small mounted disk while there is still room; each of its tests then spoils the disk
 * and hands the expected messages to one shared check, which also looks for leftovers. The tools'
 * input files lie outside that disk. A last test needs no mount and sends an export to /dev/full.
 */
#include "ParadoxWriter.h"
#include "SmallDisk.h"
#include "ToolRun.h"

#include "engine/Stores.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

using engine::FieldDef;
using engine::FieldType;
using engine::IndexOption;
using engine::TableStore;
using namespace toolstest;
using testsupport::SmallDisk;

namespace {

const QList<FieldDef> fields = {{"Id", FieldType::Int32, 0, true}, {"Name", FieldType::Text, 40, false}};
// The row count of these two is what later shows that a refused import added nothing.
const std::vector<QVariantList> stored = {{1, "Аспирин"}, {2, "Бинт"}};

// The tools on a disk that is full or read-only: the message says so and names the file
// written to, never a line or record of the data; nothing half-written is left.
class DiskFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP leaves SetUp here and the test body is not run, so nothing below is written
        // into a plain folder.
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a small disk needs root";
        engine::tableAt(table).create(fields, {{"", "Id", IndexOption::Primary}}, stored, {}, TableStore::HashCost::Minimal);
        writeFile(output, "an older export\n");
        QByteArray csv = "Id,Name\n";
        // Ids 100 to 299 do not clash with the stored 1 and 2, so the primary key gives no reason
        // to refuse the import.
        for (int i = 100; i < 300; ++i)
            csv += QByteArray::number(i) + ",Строка для заполнения диска номер " + QByteArray::number(i) + '\n';
        writeFile(rowsCsv, csv);
        QDir().mkpath(paradox);
        std::vector<QVariantList> rows;
        for (int i = 0; i < 200; ++i)
            rows.push_back({i, QStringLiteral("Категория %1").arg(i)});
        writeParadoxTable(paradox + "/kategorii.db", {{"Id_kategor", pxfLong, 4}, {"Kategor", pxfAlpha, 30}}, rows,
                          {.primaryKeyFields = 1});
        QDir().mkpath(alias);
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Hidden entries count too, so a leftover whose name starts with a dot is seen.
    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    struct Case {
        const char* what;
        QString tool;
        const char* builtTool;
        QStringList args;
        QString message;
    };
    // The first two messages get the tool's name here. The import's comes whole, since it is
    // expected to start with the table's name on a full disk and with the tool's name on a
    // read-only one.
    std::vector<Case> cases(const QString& tableMessage, const QString& outputMessage, const QString& importMessage) const
    {
        return {
            {"CSV import", "lorvak-table", LORVAK_TABLE_TOOL, {"import", table, rowsCsv}, "lorvak-table: " + tableMessage + "\n"},
            {"export", "lorvak-table", LORVAK_TABLE_TOOL, {"export", table, "--output", output},
             "lorvak-table: " + outputMessage + "\n"},
            {"Paradox import", "lorvak-import-paradox", LORVAK_IMPORT_PARADOX, {paradox, alias, "--fast-hash"},
             importMessage + "\n"},
        };
    }

    // Every tool failed with its message, and the disk holds what it held before.
    void expectRefusedLeavingTheDiskAsItWas(const std::vector<Case>& refused)
    {
        // Taken after the disk was filled or made read-only, so what that step left is not
        // mistaken for a leftover. The listing does not go into subfolders, which is why the alias
        // folder is checked by itself below.
        const QStringList before = filesIn(disk.folder());
        for (const Case& c : refused) {
            const ToolRun result = runTool(c.tool, c.builtTool, c.args);
            EXPECT_EQ(result.exitCode, 1) << c.what;
            EXPECT_EQ(result.err.toStdString(), c.message.toStdString()) << c.what;
            EXPECT_EQ(filesIn(disk.folder()), before) << c.what;
        }
        EXPECT_EQ(filesIn(alias), QStringList{});
        EXPECT_EQ(bytesOf(output), "an older export\n");
        const auto file = engine::tableAt(table).open(TableStore::LockMode::Shared);
        EXPECT_EQ(file->rowCount(), qint64(stored.size()));
    }

    QTemporaryDir dir;
    // Declared after dir and before the paths made from its folder: members are initialised in
    // this order and destroyed in reverse, so the disk goes before the temporary folder around it.
    SmallDisk disk{dir.path() + "/disk", "1m"};
    const QString table = disk.folder() + "/lek.db";
    const QString output = disk.folder() + "/lek.csv";
    const QString alias = disk.folder() + "/alias";
    const QString rowsCsv = dir.path() + "/rows.csv";
    const QString paradox = dir.path() + "/paradox";
};

TEST_F(DiskFailure, AFullDiskIsToldAsSuch)
{
    disk.fill();
    expectRefusedLeavingTheDiskAsItWas(cases("The disk is full while writing " + table,
                                             "The disk is full while writing " + output,
                                             "kategorii.db: not imported: The disk is full while writing " + alias +
                                                 "/kategorii.db"));
    // The same import goes through once there is room, so the refusal came from the disk and left
    // the table usable.
    disk.makeRoom();
    const ToolRun result = runTool("lorvak-table", LORVAK_TABLE_TOOL, {"import", table, rowsCsv});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
}

TEST_F(DiskFailure, AReadOnlyDiskIsToldAsSuch)
{
    disk.makeReadOnly();
    expectRefusedLeavingTheDiskAsItWas(cases("Cannot write " + table + ": the file or its folder is read-only",
                                             "Cannot write " + output + ": the disk is read-only",
                                             "lorvak-import-paradox: Cannot write " + alias + ": the disk is read-only"));
}

// Needs no small disk: the system's always-full device.
TEST(FullStandardOutput, IsToldAsSuchNotTakenForSuccess)
{
    QTemporaryDir dir;
    const QString table = dir.path() + "/lek.db";
    engine::tableAt(table).create(fields, {{"", "Id", IndexOption::Primary}}, stored, {}, TableStore::HashCost::Minimal);
    // With LORVAK_TEST_TOOLS set, the tool in that folder is run, otherwise the built one. The
    // process is started here directly so that its output can go to the device.
    const QString tools = qEnvironmentVariable("LORVAK_TEST_TOOLS");
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(tools.isEmpty() ? QString(LORVAK_TABLE_TOOL) : tools + "/lorvak-table", {"export", table});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
              "lorvak-table: The disk is full while writing the standard output\n");
}

}  // namespace
