// lorvak-report run as a scheduled job runs it, and what a failed or cancelled report leaves.
#include "ReportFixture.h"

#include "engine/dataset/EngineError.h"
#include "reports/PagedReport.h"
#include "reports/PdfFile.h"
#include "reports/ReportPrinter.h"
#include "reports/ReportProgress.h"
#include "sample/SampleLayouts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The -1 stands for a run that did not exit normally, so a crash matches none of the codes the
// tests expect: 0, 1 or 2.
struct CommandRun {
    int exitCode = -1;
    QString out, err;
};

// Each test gets its own scratch directory with password-locked tables under the alias test, plus
// the configuration and password file the command needs. The tests either start the command as a
// separate process through run(), or call the report functions in this process with the fixture's
// session().
class ReportCommandTest : public ReportFixture {
protected:
    void SetUp() override
    {
        // Has to come first: it creates the folder the tables are written into below.
        ReportFixture::SetUp();
        engine::EngineConfig config;
        config.addAlias(QStringLiteral("test"), aliasDirectory());
        // run() points XDG_CONFIG_HOME at the config folder, so this is the file the command reads
        // its alias from. The in-process session() has its own copy of the alias from the base
        // class.
        config.save(path(QStringLiteral("config/lorvak/engine.ini")));
        // The tables are locked with the bare word, so a run succeeds only if the line end is not
        // taken as part of the password.
        writeFile(QStringLiteral("password"), "secret\n");
        // Every table exists and is empty before the two below are written again with one row
        // each. The stock table stays empty, which is why the stock report has the medicine as out
        // of stock.
        for (const sample::TableLayout& layout : sample::sampleLayouts())
            writeTable(layout, {}, QStringLiteral("secret"));
        writeTable(sample::categoriesLayout(), {{1, QStringLiteral("Витамины")}}, QStringLiteral("secret"));
        writeTable(sample::medicinesLayout(), {{1, 1, QStringLiteral("Аевит"), QVariant(), QVariant(), 4.3}},
                   QStringLiteral("secret"));
    }

    // Replaces whatever the file held. The file is closed on return, so a command started
    // afterwards reads the full contents. A folder in the name must already exist, as
    // config/lorvak does once SetUp() has saved engine.ini there.
    void writeFile(const QString& name, const QByteArray& contents)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // `locale`: the workstation's locale the command runs under, when not the test's own.
    CommandRun run(const QStringList& args, const QString& locale = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The rest of the environment is inherited; this one variable keeps the configuration of
        // whoever runs the tests out of the result.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        if (!locale.isEmpty()) {
            // LC_ALL outranks the other variables, so one inherited from the test's environment
            // would defeat a locale set through LANG alone.
            for (const char* name : {"LANG", "LC_ALL", "LC_NUMERIC", "LC_MONETARY"})
                env.insert(QString::fromLatin1(name), locale);
        }
        process.setProcessEnvironment(env);
        // When set, this names a folder whose lorvak-report is run in place of the path built into
        // the test.
        const QString tools = qEnvironmentVariable("LORVAK_TEST_TOOLS");
        process.start(tools.isEmpty() ? QStringLiteral(LORVAK_REPORT_TOOL) : tools + QStringLiteral("/lorvak-report"), args);
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(process.waitForFinished(60000));
        // QProcess gives a meaningful exit code only after a normal exit, hence the -1 for the
        // rest.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // Everything in the scratch directory besides the alias's tables and the configuration.
    QStringList scratchFiles() const
    {
        // Folders are left out, which is what hides tables and config. Hidden files are included
        // so that a temporary file with a leading dot left behind would show up, and sorting by
        // name lets the tests compare against fixed lists.
        return QDir(path(QString())).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

TEST_F(ReportCommandTest, WritesTheReportWithThePasswordFromItsFile)
{
    const CommandRun result = run({QStringLiteral("stock"), QStringLiteral("--alias"), QStringLiteral("test"),
                                   QStringLiteral("--output"), path(QStringLiteral("stock.pdf")),
                                   QStringLiteral("--password-file"), path(QStringLiteral("password"))});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList pages = pdfPages(path(QStringLiteral("stock.pdf")));
    // Must stop the test on failure, because pages[0] is read next.
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Остатки на складе")));
    // The medicine and the out-of-stock words have to stand on the same printed line, and on
    // exactly one.
    EXPECT_EQ(linesWith(pages[0], QStringLiteral("Аевит")).filter(QStringLiteral("нет на складе")).size(), 1);
}

// The command names the pharmacy as the program does, from the program's settings, whose
// password it never takes: the tables still need the password file.
TEST_F(ReportCommandTest, NamesThePharmacyOfTheSettingsButTakesNoPasswordFromThem)
{
    // The settings hold the very password that opens the tables, so the first run below would
    // succeed if the command used it. The name and address each contain a comma, so a reader that
    // cuts values at commas would fail the later checks.
    writeFile(QStringLiteral("config/lorvak/lorvak.ini"),
              "TablesPassword=secret\nPharmacyName=Аптека № 5, Тверь\nPharmacyAddress=ул. Советская, 12\n");
    const QStringList args = {QStringLiteral("price-list"), QStringLiteral("--alias"), QStringLiteral("test"),
                              QStringLiteral("--output"), path(QStringLiteral("price.pdf"))};
    // No password file is given here; the run must fail on the locked table and name it.
    const CommandRun refused = run(args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("kategorii.db of alias test"))) << refused.err.toStdString();

    const CommandRun result = run(args + QStringList{QStringLiteral("--password-file"), path(QStringLiteral("password"))});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // value(0) yields an empty string when there are no pages, so the size check below fails
    // instead of an index going out of range. Blank lines are dropped, so lines[0] to lines[2] are
    // the first three printed lines, whatever the spacing between them.
    const QStringList lines = pdfPages(path(QStringLiteral("price.pdf"))).value(0).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("Аптека № 5, Тверь"));
    EXPECT_EQ(lines[1].trimmed(), QStringLiteral("ул. Советская, 12"));
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral("Прайс-лист"));
}

// The amounts are roubles and the labels Russian, whatever the workstation's locale: money
// and counts print in the Russian form under any.
TEST_F(ReportCommandTest, MoneyAndCountsPrintInTheRussianFormWhateverTheLocale)
{
    // 1234.5 needs both a thousands gap and a padded second decimal: 1 234,50. 2.675 is held in
    // binary as slightly less than 2.675, so rounding the raw double to two places would give
    // 2,67; the report must print 2,68.
    writeTable(sample::medicinesLayout(),
               {{1, 1, QStringLiteral("Аевит"), QVariant(), QVariant(), 1234.5},
                {2, 1, QStringLiteral("Ревит"), QVariant(), QVariant(), 2.675}},
               QStringLiteral("secret"));
    // The sum checks grouping in the total as well: 668215994 + 1500 = 668217494, printed as 668
    // 217 494.
    writeTable(sample::stockLayout(), {{1, 668215994, QVariant()}, {2, 1500, QVariant()}}, QStringLiteral("secret"));
    const QString password = path(QStringLiteral("password"));
    // Every locale has to give the same text; these differ in their decimal and grouping signs.
    for (const QString& locale : {QStringLiteral("en_US.UTF-8"), QStringLiteral("de_DE.UTF-8"),
                                  QStringLiteral("uk_UA.UTF-8"), QStringLiteral("ru_RU.UTF-8"), QStringLiteral("C")}) {
        SCOPED_TRACE(locale.toStdString());
        for (const char* report : {"price-list", "stock"}) {
            // The same two files are written again for each locale, so the exit code check below
            // must pass before they are read, or an earlier locale's pages could be judged.
            const QString pdf = path(QString::fromLatin1(report) + QStringLiteral(".pdf"));
            const CommandRun result = run({QString::fromLatin1(report), QStringLiteral("--alias"), QStringLiteral("test"),
                                           QStringLiteral("--output"), pdf, QStringLiteral("--password-file"), password},
                                          locale);
            ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        }
        const QString prices = pdfPages(path(QStringLiteral("price-list.pdf"))).join(u'\n');
        // pdfPages() has already turned no-break spaces into plain ones, so the needles use plain
        // spaces between digit groups. The leading space keeps a match from starting in the middle
        // of a run of digits, as 2,68 would inside 12,68.
        EXPECT_EQ(linesWith(prices, QStringLiteral("Аевит")).filter(QStringLiteral(" 1 234,50 р.")).size(), 1) << prices.toStdString();
        EXPECT_EQ(linesWith(prices, QStringLiteral("Ревит")).filter(QStringLiteral(" 2,68 р.")).size(), 1) << prices.toStdString();
        const QString stock = pdfPages(path(QStringLiteral("stock.pdf"))).join(u'\n');
        EXPECT_EQ(linesWith(stock, QStringLiteral("Аевит")).filter(QStringLiteral(" 668 215 994")).size(), 1) << stock.toStdString();
        EXPECT_EQ(linesWith(stock, QStringLiteral("Ревит")).filter(QStringLiteral(" 1 500")).size(), 1) << stock.toStdString();
        EXPECT_EQ(linesWith(stock, QStringLiteral("Всего единиц на складе: 668 217 494")).size(), 1) << stock.toStdString();
    }
}

// A scheduled report has no window to warn in: an engine.ini others may rewrite (to point the
// alias at tables of their own) is named on the error output, and the report is still made.
TEST_F(ReportCommandTest, WarnsWhenOthersMayChangeTheConfiguration)
{
    const QStringList args = {QStringLiteral("stock"), QStringLiteral("--alias"), QStringLiteral("test"),
                              QStringLiteral("--output"), path(QStringLiteral("stock.pdf")),
                              QStringLiteral("--password-file"), path(QStringLiteral("password"))};
    const QString ini = path(QStringLiteral("config/lorvak/engine.ini"));
    // The file as SetUp() saved it is the control: without this run, a command that warned every
    // time would pass the test.
    EXPECT_FALSE(run(args).err.contains(QStringLiteral("warning"))) << "a private configuration needs no warning";

    // Write access for the group is already enough to count as others; the file is not opened to
    // everybody.
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
    const CommandRun result = run(args);
    // The warning must not turn into a failure of the scheduled job.
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("warning: other users may change ") + ini)) << result.err.toStdString();
}

// Each case runs the command once and checks three things: the exit code, the reason on the error
// output, and that the scratch directory holds the same files as before. A failure while working
// gives 1, a command line that cannot be understood gives 2 together with the usage.
TEST_F(ReportCommandTest, BadInputIsRefusedWithItsReasonAndLeavesNoFile)
{
    writeFile(QStringLiteral("old.pdf"), "the report of yesterday");
    // Makes the clients report impossible. It also serves the case with a folder as output: there
    // the message must be about the folder, which shows that the output is checked before the
    // tables are opened.
    ASSERT_TRUE(QFile::remove(aliasDirectory() + QStringLiteral("/ap_users.DB")));
    writeFile(QStringLiteral("wrong"), "wrong\n");
    const QString password = path(QStringLiteral("password"));
    const QString wrong = path(QStringLiteral("wrong"));
    // The message is matched as a part of the error output, not as the whole of it. An empty
    // passwordFile means the option is left out altogether.
    struct Case {
        const char* what;
        QStringList args;
        QString output;
        QString passwordFile;
        QString message;
        int exitCode;
    };
    const QString pdf = path(QStringLiteral("new.pdf"));
    const QString stock = QStringLiteral("stock");
    const QString alias = QStringLiteral("--alias");
    const Case cases[] = {
        {"an alias the configuration lacks", {stock, alias, QStringLiteral("nosuch")}, pdf, password,
         QStringLiteral("lorvak-report: Unknown alias: nosuch"), 1},
        {"a missing table", {QStringLiteral("clients"), alias, QStringLiteral("test")}, path(QStringLiteral("old.pdf")),
         password, QStringLiteral("ap_users.DB of alias test"), 1},
        {"a folder that is not there", {QStringLiteral("price-list"), alias, QStringLiteral("test")},
         path(QStringLiteral("no/such/folder/new.pdf")), password, QStringLiteral("Cannot write"), 1},
        // Refused before the report is made: the missing table is not reached.
        {"a folder in place of the file", {QStringLiteral("clients"), alias, QStringLiteral("test")},
         path(QStringLiteral("config")), password,
         QStringLiteral("lorvak-report: %1 is a folder\n").arg(path(QStringLiteral("config"))), 1},
        {"a folder named with a slash", {QStringLiteral("price-list"), alias, QStringLiteral("test")}, path(QString()),
         password, QStringLiteral("lorvak-report: %1 is a folder\n").arg(path(QString())), 1},
        // The password file is named, as lorvak-table names it; never "no password given".
        {"a wrong password", {QStringLiteral("price-list"), alias, QStringLiteral("test")}, pdf, wrong,
         QStringLiteral("lorvak-report: Cannot open table kategorii.db of alias test: the password in %1 does not open it\n")
             .arg(wrong), 1},
        {"no password file", {QStringLiteral("price-list"), alias, QStringLiteral("test")}, pdf, QString(),
         QStringLiteral("lorvak-report: Cannot open table kategorii.db of alias test: password-protected: give its "
                        "password with --password-file\n"), 1},
        {"an unknown report", {QStringLiteral("sales"), alias, QStringLiteral("test")}, pdf, password,
         QStringLiteral("lorvak-report: unknown report sales\nusage: lorvak-report"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList args = c.args + QStringList{QStringLiteral("--output"), c.output};
        if (!c.passwordFile.isEmpty())
            args << QStringLiteral("--password-file") << c.passwordFile;
        const CommandRun result = run(args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
        // The same list holds after every case: no new.pdf, no half-written or temporary file, and
        // old.pdf still there.
        EXPECT_EQ(scratchFiles(), (QStringList{QStringLiteral("old.pdf"), QStringLiteral("password"), QStringLiteral("wrong")}));
    }
    // The missing-table case was aimed at this file, so its contents must have survived the failed
    // run, not just its name.
    QFile old(path(QStringLiteral("old.pdf")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the report of yesterday");
}

// A scheduled report into a shared folder: whatever stands under the output's name, the new
// PDF takes the name itself, readable by its owner alone (the clients report holds names and
// phones); a link there is replaced, never written through, and its target never made.
TEST_F(ReportCommandTest, TheReportReplacesTheNameItselfPrivately)
{
    writeFile(QStringLiteral("victim.txt"), "another file of the user");
    const QString victim = path(QStringLiteral("victim.txt"));
    const QString pdf = path(QStringLiteral("clients.pdf"));
    // Each case puts something different under the output's name before the run; the checks after
    // the run are the same for all, since the result must not depend on what stood there.
    const struct {
        const char* what;
        // Called inside the loop, while the paths it captured by reference are still alive.
        std::function<void()> prepare;
    } cases[] = {
        {"no file", [] {}},
        {"an older report readable by all", [&] {
             // Writing into this file in place would keep its 0644 mode, and the check for 0600
             // would fail.
             writeFile(QStringLiteral("clients.pdf"), "old");
             QFile::setPermissions(pdf, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
         }},
        {"a link to another file", [&] { ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(pdf).constData()), 0); }},
        {"a dangling link", [&] {
             // The target does not exist, so opening the link for writing would create
             // planted.txt.
             ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("planted.txt"))).constData(), QFile::encodeName(pdf).constData()), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing a link deletes the link and not its target, so the victim survives the clean-up
        // between cases. On the first pass there is nothing to remove and the result is ignored.
        QFile::remove(pdf);
        c.prepare();
        // The options are given here in the --name=value form; the other tests pass the value as a
        // separate argument.
        const CommandRun result = run({QStringLiteral("clients"), QStringLiteral("--alias=test"), QStringLiteral("--output=") + pdf,
                                       QStringLiteral("--password-file=") + path(QStringLiteral("password"))});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        struct stat status;
        // lstat describes the name itself, where stat would follow a link and report a regular
        // file even if the link were still there.
        ASSERT_EQ(::lstat(QFile::encodeName(pdf).constData(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        // The clients table is empty in this test, and a report without rows still has one page.
        EXPECT_EQ(pdfPages(pdf).size(), 1);
        QFile other(victim);
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), "another file of the user");
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("planted.txt"))));
        // Neither a temporary file nor the target of a link may be left beside the report.
        EXPECT_EQ(scratchFiles(), (QStringList{QStringLiteral("clients.pdf"), QStringLiteral("password"), QStringLiteral("victim.txt")}));
    }
}

// Does not go through run(), because the output has to be sent straight into a file, as a shell
// redirection does.
TEST_F(ReportCommandTest, WritesToTheStandardOutputGivenAsDash)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    process.setProcessEnvironment(env);
    // Has to be set before start(), as QProcess applies it when it launches the program.
    process.setStandardOutputFile(path(QStringLiteral("piped.pdf")));
    const QString tools = qEnvironmentVariable("LORVAK_TEST_TOOLS");
    process.start(tools.isEmpty() ? QStringLiteral(LORVAK_REPORT_TOOL) : tools + QStringLiteral("/lorvak-report"),
                  {QStringLiteral("stock"), QStringLiteral("--alias"), QStringLiteral("test"), QStringLiteral("--output"),
                   QStringLiteral("-"), QStringLiteral("--password-file"), path(QStringLiteral("password"))});
    ASSERT_TRUE(process.waitForFinished(60000));
    // The text after << is evaluated only when the check fails, so on success the error output is
    // still unread for the next line.
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The note goes to the error output because the standard output carries the PDF, which any
    // other text would spoil.
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("Wrote 1 page to the standard output")));
    const QStringList pages = pdfPages(path(QStringLiteral("piped.pdf")));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Остатки на складе")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("-"))));
}

// Cancels once the report has read a few rows.
class CancelAfter : public reports::ReportProgress {
public:
    // The threshold is compared with the running count passed to advance(), which goes on across
    // the passes of a report, so it may exceed the number of rows in the table.
    explicit CancelAfter(qint64 rows) : rows_(rows) {}
    void advance(qint64 done, qint64) override
    {
        // The count may jump past the threshold, hence >= and not ==. The exception leaves through
        // the code that is making the report, which must clean up on its way out.
        if (done >= rows_)
            throw reports::ReportCancelled();
    }

private:
    qint64 rows_;
};

TEST_F(ReportCommandTest, ACancelledReportWritesNoFileAndKeepsTheOldOne)
{
    // The session in this process does not read the password file, so it is given the password of
    // the locked tables directly.
    session().addPassword(QStringLiteral("secret"));
    std::vector<QVariantList> medicines;
    for (int id = 1; id <= 300; ++id)
        medicines.push_back({id, 1, QStringLiteral("Препарат %1").arg(id), QVariant(), QVariant(), 1.0});
    writeTable(sample::medicinesLayout(), medicines, QStringLiteral("secret"));
    writeFile(QStringLiteral("old.pdf"), "the report of yesterday");
    const reports::ReportHeader header{QStringLiteral("test"), QDateTime::currentDateTime()};

    // In each pass: preparing, measuring, counting pages, painting.
    for (qint64 rows : {5, 400, 700, 1000}) {
        SCOPED_TRACE(rows);
        CancelAfter progress(rows);
        // One name is free and the other taken: a cancel must not create the first or touch the
        // second.
        for (const QString& name : {QStringLiteral("new.pdf"), QStringLiteral("old.pdf")}) {
            const auto report = reports::makeReport(reports::ReportKind::PriceList, session(), QStringLiteral("test"));
            // The cancel has to reach the caller as an exception; swallowing it would make an
            // unfinished report look written.
            EXPECT_THROW(reports::writePdf(*report, header, path(name), &progress), reports::ReportCancelled);
        }
        EXPECT_EQ(scratchFiles(), (QStringList{QStringLiteral("old.pdf"), QStringLiteral("password")}));
    }
    // Read once after all the passes, since any of them could have damaged it.
    QFile old(path(QStringLiteral("old.pdf")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the report of yesterday");
}

// What the preview's print does with a printer set to print into a file: a cancel at any
// point keeps the user's older file whole, and a print that completes writes the file on the
// printer's paper, privately.
TEST_F(ReportCommandTest, APrintIntoAFileKeepsTheOldFileUntilTheNewOneIsComplete)
{
    session().addPassword(QStringLiteral("secret"));
    std::vector<QVariantList> medicines;
    for (int id = 1; id <= 300; ++id)
        medicines.push_back({id, 1, QStringLiteral("Препарат %1").arg(id), QVariant(), QVariant(), 1.0});
    writeTable(sample::medicinesLayout(), medicines, QStringLiteral("secret"));
    writeFile(QStringLiteral("old.pdf"), "the report of yesterday");
    const reports::ReportHeader header{QStringLiteral("test"), QDateTime::currentDateTime()};
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path(QStringLiteral("old.pdf")));
    // Landscape Letter is set so that the size check at the end can tell the printer's paper from
    // A4.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));

    // The preview's pages, laid out for the printer's paper; cancelled early, midway, late.
    const auto report = reports::PagedReport::make(
        reports::makeReport(reports::ReportKind::PriceList, session(), QStringLiteral("test")), header,
        printer.pageLayout());
    // The thresholds stay below the 300 medicines because the report was laid out by make()
    // beforehand, without this progress object; what is counted here is the printing.
    for (qint64 rows : {1, 150, 299}) {
        SCOPED_TRACE(rows);
        CancelAfter progress(rows);
        EXPECT_THROW(reports::printOnPrinter(*report, printer, &progress), reports::ReportCancelled);
        EXPECT_EQ(scratchFiles(), (QStringList{QStringLiteral("old.pdf"), QStringLiteral("password")}));
        // Checked after every cancel, so the trace shows which point of the print damaged the
        // file.
        QFile old(path(QStringLiteral("old.pdf")));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "the report of yesterday");
    }

    // The same report and printer are used again after three cancelled prints, so a cancel must
    // leave both fit for another print.
    ASSERT_TRUE(reports::printOnPrinter(*report, printer));
    const int pages = report->pageCount();
    EXPECT_EQ(pdfPages(path(QStringLiteral("old.pdf"))).size(), pages);
    // On Unix, Qt reports the current user's rights next to the owner's, so a file of mode 0600
    // that the user owns has all four flags. Any right for the group or others would break the
    // equality.
    EXPECT_EQ(QFile::permissions(path(QStringLiteral("old.pdf"))), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path(QStringLiteral("old.pdf"))});
    ASSERT_TRUE(info.waitForFinished(30000));
    // Letter is 612 by 792 points, so the width coming first as 792 shows the page is turned.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("792 x 612 pts (letter)")));
}

// Every call as the progress dialog would see it.
class RecordedProgress : public reports::ReportProgress {
public:
    void advance(qint64 done, qint64 total) override { calls.emplace_back(done, total); }
    void describe(const reports::ReportStep& step) override { steps.push_back(step); }
    // Pairs of done and total, in the order of the calls.
    std::vector<std::pair<qint64, qint64>> calls;
    std::vector<reports::ReportStep> steps;
};

// Runs each kind of report over 500 rows and replays the recorded calls. The total must be known
// from the first call and stay fixed, or a progress bar would jump; the count may pause but not
// drop.
TEST_F(ReportCommandTest, TheProgressRunsFromNothingToItsTotalWithoutGoingBack)
{
    session().addPassword(QStringLiteral("secret"));
    std::vector<QVariantList> medicines, clients;
    for (int id = 1; id <= 500; ++id) {
        // The remainders make names repeat and spread the medicines over categories 1 to 3.
        // SetUp() wrote a row for category 1 alone, yet every medicine has to be counted.
        medicines.push_back({id, 1 + id % 3, QStringLiteral("Препарат %1").arg(id % 97), QVariant(), QVariant(), 1.0});
        clients.push_back({id, QStringLiteral("Клиент %1").arg(id % 89), QVariant(), QVariant(), QVariant(), QVariant(),
                           QVariant(), 1});
    }
    writeTable(sample::medicinesLayout(), medicines, QStringLiteral("secret"));
    writeTable(sample::clientsLayout(), clients, QStringLiteral("secret"));
    // Two medicines have stock, but the stock report still goes over all 500.
    writeTable(sample::stockLayout(), {{3, 1, QVariant()}, {4, 2, QVariant()}}, QStringLiteral("secret"));
    for (reports::ReportKind kind : {reports::ReportKind::PriceList, reports::ReportKind::Stock, reports::ReportKind::Clients}) {
        SCOPED_TRACE(reports::commandName(kind).toStdString());
        RecordedProgress progress;
        const auto report = reports::makeReport(kind, session(), QStringLiteral("test"));
        const int pages = reports::writePdf(*report, {QStringLiteral("test"), QDateTime::currentDateTime()},
                                            path(QStringLiteral("p.pdf")), &progress);
        // Guards front() and back() below, which need a call to look at.
        ASSERT_GE(progress.calls.size(), 2u);
        EXPECT_EQ(progress.calls.front().first, 0);
        const qint64 total = progress.calls.front().second;
        EXPECT_GE(total, 1500);  // three passes over the rows at least
        for (std::size_t i = 1; i < progress.calls.size(); ++i) {
            ASSERT_EQ(progress.calls[i].second, total);
            ASSERT_GE(progress.calls[i].first, progress.calls[i - 1].first);
        }
        EXPECT_EQ(progress.calls.back().first, total);

        // What the dialog says counts the report's rows, then its pages, each up to its total.
        using reports::ReportStep;
        const qint64 rows = 500;  // a row for every medicine, or client
        // Starts at -1, which no step can leave behind, so a report without any paging step fails
        // the check at the end.
        qint64 lastPaging = -1, lastPage = 0;
        for (const ReportStep& step : progress.steps) {
            if (step.stage == ReportStep::Paging) {
                ASSERT_EQ(step.total, rows);
                ASSERT_LE(step.done, rows);
                lastPaging = step.done;
            } else if (step.stage == ReportStep::Painting) {
                // The total must equal what writePdf() returned, so the number of pages is already
                // settled when the first one is painted.
                ASSERT_EQ(step.total, pages);
                ASSERT_GE(step.done, lastPage);
                lastPage = step.done;
            }
        }
        EXPECT_EQ(lastPaging, rows);
        EXPECT_EQ(lastPage, pages);
        // With a single page, the checks on the page count would prove little.
        EXPECT_GT(pages, 1);
    }
}

}  // namespace

namespace {

// pdfinfo's "Page size: W x H pts" of the file's first page, in whole points.
QString pageSizeOf(const QString& pdfPath)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdfPath});
    info.waitForFinished(30000);
    // simplified() squeezes the padding to single spaces, so a line such as "Page size: 595.28 x
    // 841.89 pts (A4)" splits with the width at index 2 and the height at index 4, giving 595x842.
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("Page size:"))) {
            const QStringList parts = line.simplified().split(u' ');
            return QStringLiteral("%1x%2").arg(qRound(parts[2].toDouble())).arg(qRound(parts[4].toDouble()));
        }
    }
    // Without such a line, as when there is no PDF to read, the empty string matches no expected
    // size and the caller's check fails.
    return {};
}

TEST_F(ReportCommandTest, ThePaperAndItsTurnAreChosenOnTheCommandLine)
{
    // Sizes are in points, 72 to the inch. With no options the paper is A4 upright: 210 mm is 595
    // points and 297 mm is 842. A5 is 148 by 210 mm, or 420 by 595, and turned it is 595x420. The
    // lower-case a5 shows that the case of the name does not matter.
    const struct {
        QStringList options;
        const char* size;
    } cases[] = {
        {{}, "595x842"},
        {{QStringLiteral("--landscape")}, "842x595"},
        {{QStringLiteral("--paper"), QStringLiteral("Letter")}, "612x792"},
        {{QStringLiteral("--paper"), QStringLiteral("a5"), QStringLiteral("--landscape")}, "595x420"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        // Otherwise a run that wrote nothing could be measured by the page of the case before.
        QFile::remove(path(QStringLiteral("p.pdf")));
        const CommandRun result =
            run(QStringList{QStringLiteral("clients"), QStringLiteral("--alias"), QStringLiteral("test"),
                            QStringLiteral("--output"), path(QStringLiteral("p.pdf")), QStringLiteral("--password-file"),
                            path(QStringLiteral("password"))} +
                c.options);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(pageSizeOf(path(QStringLiteral("p.pdf"))), QString::fromLatin1(c.size));
    }
    // An unknown paper name must be refused and quoted back, not replaced by a default size.
    const CommandRun bad = run({QStringLiteral("clients"), QStringLiteral("--alias"), QStringLiteral("test"),
                                QStringLiteral("--output"), path(QStringLiteral("p.pdf")), QStringLiteral("--paper"),
                                QStringLiteral("Napkin")});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("'Napkin'"))) << bad.err.toStdString();
}

}  // namespace
