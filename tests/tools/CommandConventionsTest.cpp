// Every tool's command line by the same rules: the wrong argument named and exit 2, -h/--help
// and --version answered with exit 0, --opt=value as --opt value, a failure of the run exit 1.
#include "ToolRun.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using toolstest::runTool;
using toolstest::ToolRun;

namespace {

// One row for each tool under test. The cases are built by adding to these command lines, so a
// tool added to the table goes through the help, version and wrong command line tests without
// further code.
struct Tool {
    QString name;
    const char* builtPath;
    // Used only with --help or a mistake appended, so the files and aliases it names need not
    // exist. Its first entry must be a plain argument, as the "needs a value" cases put it alone
    // before the option.
    QStringList runnable;  // a right command line
    // Must already stand in runnable with a value: the "given twice" cases append it once more.
    QString valueOption;   // one of the options it gives
};

// The order matters: tests below pick tools by index, and tools[1] must stay lorvak-table, whose
// name is written out in an expected message.
const Tool tools[] = {
    {"lorvak-report", LORVAK_REPORT_TOOL, {"stock", "--alias", "a", "--output", "out.pdf"}, "--alias"},
    {"lorvak-table", LORVAK_TABLE_TOOL, {"info", "t.db", "--alias", "a"}, "--alias"},
    {"lorvak-import-paradox", LORVAK_IMPORT_PARADOX, {"source", "--alias", "a"}, "--alias"},
    {"lorvak-make-sample", LORVAK_MAKE_SAMPLE, {"folder", "--password-file", "pw"}, "--password-file"},
};

class CommandConventions : public ::testing::Test {
protected:
    ToolRun run(const Tool& tool, const QStringList& args)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without this, a configuration of the user running the tests could be found, and the runs
        // expected to end with "No engine configuration at" would go another way.
        environment.insert("XDG_CONFIG_HOME", dir.path() + "/config");  // no engine.ini there
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", dir.path());  // else Qt's warning leads the error output
        return runTool(tool.name, tool.builtPath, args, environment);
    }

    // googletest builds a new fixture for each test, so each starts with an empty folder, removed
    // again when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(CommandConventions, HelpAndVersionAnswerWithExitZero)
{
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name.toStdString());
        // Help has to win both after a complete command line and after an unknown option, which by
        // itself would exit 2.
        for (const QStringList& args : {QStringList{"-h"}, QStringList{"--help"}, tool.runnable + QStringList{"--help"},
                                        QStringList{"--bogus", "-h"}}) {
            const ToolRun help = run(tool, args);
            EXPECT_EQ(help.exitCode, 0) << args.join(u' ').toStdString();
            EXPECT_TRUE(help.out.startsWith("usage: " + tool.name + ' ')) << help.out.toStdString();
            // Complaints start with the tool's name, so its absence shows that none was made;
            // other error output is let through.
            EXPECT_EQ(help.err.indexOf(tool.name), -1) << help.err.toStdString();
        }
        const ToolRun version = run(tool, {"--version"});
        EXPECT_EQ(version.exitCode, 0);
        // Three numbers are required: "lorvak-table 1.2.0" and a newline match, "lorvak-table 1.2"
        // does not.
        EXPECT_TRUE(QRegularExpression('^' + tool.name + " \\d+\\.\\d+\\.\\d+\n$").match(version.out).hasMatch())
            << version.out.toStdString();
    }
}

TEST_F(CommandConventions, AWrongCommandLineIsNamedBeforeTheUsageWithExitTwo)
{
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name.toStdString());
        const QString& valueOption = tool.valueOption;
        const struct {
            QStringList args;
            // Compared as a prefix after the tool's name and a colon, so "missing " fits whichever
            // argument the tool asks for first.
            QString named;
        } cases[] = {
            {tool.runnable + QStringList{"--bogus"}, "unknown option --bogus"},
            {tool.runnable + QStringList{"-x"}, "unknown option -x"},
            {tool.runnable + QStringList{"--bogus=1"}, "unknown option --bogus"},
            {tool.runnable + QStringList{"surplus"}, "unexpected argument surplus"},
            {tool.runnable + QStringList{valueOption, "again"}, valueOption + " is given twice"},
            {tool.runnable + QStringList{valueOption + "=again"}, valueOption + " is given twice"},
            {QStringList{tool.runnable[0], valueOption}, valueOption + " needs a value"},
            {QStringList{tool.runnable[0], valueOption + '='}, valueOption + " needs a value"},
            {QStringList{}, "missing "},
        };
        for (const auto& c : cases) {
            const ToolRun result = run(tool, c.args);
            EXPECT_EQ(result.exitCode, 2) << c.args.join(u' ').toStdString();
            EXPECT_TRUE(result.err.startsWith(tool.name + ": " + c.named)) << result.err.toStdString();
            // The leading newline requires the usage to start a line of its own, below the
            // message.
            EXPECT_TRUE(result.err.contains("\nusage: " + tool.name + ' ')) << result.err.toStdString();
            EXPECT_EQ(result.out, "");
        }
    }
    // A flag takes no value.
    const ToolRun flag = run(tools[1], {"copy-alias", "a", "b", "--replace=yes"});
    EXPECT_EQ(flag.exitCode, 2);
    EXPECT_TRUE(flag.err.startsWith("lorvak-table: --replace takes no value")) << flag.err.toStdString();
}

// The command line was right: what went wrong is the run's, exit 1, and the usage is not shown.
// The values were read from --opt=value as from --opt value.
TEST_F(CommandConventions, AFailedRunExitsOneWithItsReason)
{
    // Never created, yet the import is expected to complain of the configuration: the alias is
    // looked up before the source folder is missed.
    const QString source = dir.path() + "/none";
    const struct {
        const Tool& tool;
        QStringList args;
        // Also a prefix. In the lorvak-table case neither the table nor the password file exists,
        // and the table is the one to be reported. The last case fails because the folder "no" is
        // not there to hold the file.
        QString reason;
    } cases[] = {
        {tools[0], {"stock", "--alias=a", "--output=" + dir.path() + "/out.pdf"}, "No engine configuration at"},
        {tools[1], {"info", dir.path() + "/none.db", "--password-file=" + dir.path() + "/pw"}, "Table does not exist"},
        {tools[2], {source, "--alias=a"}, "No engine configuration at"},
        {tools[3], {dir.path() + "/sample", "--password-file=" + dir.path() + "/no/pw"}, "Cannot create the password file " + dir.path() + "/no/pw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool.name.toStdString());
        const ToolRun result = run(c.tool, c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.startsWith(c.tool.name + ": " + c.reason)) << result.err.toStdString();
        EXPECT_FALSE(result.err.contains("usage:")) << result.err.toStdString();
    }
}

}  // namespace
