/*
 * Checks how TForm3 loads Opisanie4.txt into Memo1 and what it reports when the file is missing,
 * unreadable or too long. The window looks for the file in the current directory and reads it
 * while it is being constructed. Each test therefore prepares the file first and makes the window
 * afterwards, either directly or through createProgram. Messages go to the fixture's recording
 * dialogs, where the tests compare them.
 */
#include "ProgramFixture.h"

#include "controls/Application.h"
#include "shell/Unit1.h"
#include "shell/Unit3.h"
#include "text/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The ASSERT macros need a function that returns void, and a failure leaves only this helper,
    // not the test that called it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace

// The description window is made in the fixture's working directory, as at start-up.
class DescriptionWindowTest : public ProgramFixture {
protected:
    // A program started by the fixture would already have read the file before a test could change
    // it.
    DescriptionWindowTest() { startProgramInSetUp = false; }

    QString descriptionPath() const { return workingDirectory() + QStringLiteral("/Opisanie4.txt"); }
    void writeDescription(const QByteArray& bytes) { writeFile(descriptionPath(), bytes); }
};

TEST_F(DescriptionWindowTest, AMissingFileIsReportedAtStartupBeforeTheMainWindowShows)
{
    // The fixture supplies a description file, so the test has to remove it.
    ASSERT_TRUE(QFile::remove(descriptionPath()));
    ASSERT_TRUE(aliasStore()->exists("ap_users.DB"));
    program = shell::createProgram(config(), password);
    EXPECT_EQ(dialogs.messages(), QStringList{"Потерялся файл Opisanie4.txt"});
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(Form3->Memo1->toPlainText().isEmpty());

    // From the menu the window shows its empty text box.
    Form1->show();
    // Drops the start-up message, so the single event expected below is the window being shown and
    // not a repeated report.
    dialogs.clear();
    Form1->Opisanie->trigger();
    EXPECT_EQ(dialogs.events().size(), 1u) << dialogs.describe().toStdString();
}

TEST_F(DescriptionWindowTest, TheFileIsWindows1251OrUtf8WithAByteOrderMarkAndAnyLineEnds)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // Each kind of line end becomes one "\n", and the byte-order mark does not reach the text. In
    // the last case the UTF-8 bytes D0 AF of "Я" are read as two Windows-1251 characters, "Р" and
    // "Ї".
    const Case cases[] = {
        {"empty", {}, ""},
        {"Windows-1251 with CR, LF and CR LF", text::toCp1251("Первая\rВторая\nТретья\r\nЁлка"), "Первая\nВторая\nТретья\nЁлка"},
        {"UTF-8 with a byte-order mark", QByteArray("\xEF\xBB\xBF") + QString("Привет\r\nмир\n").toUtf8(), "Привет\nмир\n"},
        {"UTF-8 without a mark is read as Windows-1251", QString("Я").toUtf8(), "РЇ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeDescription(c.bytes);
        dialogs.clear();
        TForm3 window;
        EXPECT_EQ(window.Memo1->toPlainText(), c.text);
        EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
    }
}

TEST_F(DescriptionWindowTest, AnUnreadableFileIsTheDefaultErrorReportWithItsPathAndTheReason)
{
    // A directory other users may enter, so that the file itself is what cannot be read.
    QTemporaryDir open;
    ASSERT_TRUE(QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
    const QString path = open.path() + QStringLiteral("/Opisanie4.txt");
    writeFile(path, "text");
    // Without any read permission, even the owner of the file cannot open it.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
    // The window finds its file through the current directory, so this is what leads it to the
    // unreadable one.
    QDir::setCurrent(open.path());

    // The superuser reads any file: make the window as an ordinary user.
    const bool superuser = geteuid() == 0;
    if (superuser) {
        // The group changes first: once the effective user is no longer root, the process may not
        // change its group. The way back is in the opposite order for the same reason.
        ASSERT_EQ(setegid(65534), 0);
        ASSERT_EQ(seteuid(65534), 0);
    }
    {
        // The inner block destroys the window before the superuser's ids are restored.
        TForm3 window;
        EXPECT_TRUE(window.Memo1->toPlainText().isEmpty());
    }
    if (superuser) {
        ASSERT_EQ(seteuid(0), 0);
        ASSERT_EQ(setegid(0), 0);
    }
    EXPECT_EQ(dialogs.messages(), QStringList{"Не удается открыть файл \"" + path + "\". Permission denied"});
    // Leaves the temporary directory before it is deleted at the end of the test.
    QDir::setCurrent(workingDirectory());
}

TEST_F(DescriptionWindowTest, HugeOrRandomFilesAreShownCutToTheLimits)
{
    QByteArray random(64 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator generator(76);
    for (char& byte : random)
        byte = char(generator.bounded(256));
    const qsizetype maxLine = TForm3::kMaxLineChars;
    // Division rounded up, so a last partial line counts too: a limit of 10 bytes with lines of 4
    // would give (10 + 3) / 4 = 3 lines.
    const qsizetype linesOfAFullFile = (TForm3::kMaxFileBytes + maxLine - 1) / maxLine;
    struct Case {
        const char* name;
        QByteArray bytes;
        int lines;  // 0: any
        QStringList messages;
    };
    const QString cut = QStringLiteral("Файл Opisanie4.txt больше 1 МБ: показано только его начало");
    // A line of exactly the maximum stays whole and "b" follows it, which makes 2 lines. One
    // character more moves that character to a line of its own, which makes 3. A file of exactly
    // the size limit gives no message; only the larger one is reported as cut.
    const Case cases[] = {
        {"random bytes", random, 0, {}},
        {"a line just within the limit", QByteArray(maxLine, 'a') + "\nb", 2, {}},
        {"a line just beyond the limit", QByteArray(maxLine + 1, 'a') + "\nb", 3, {}},
        {"one line as long as the file limit", QByteArray(TForm3::kMaxFileBytes, 'a'), int(linesOfAFullFile), {}},
        {"50 MB", QByteArray(50 * 1024 * 1024, 'a'), int(linesOfAFullFile), {cut}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeDescription(c.bytes);
        dialogs.clear();
        TForm3 window;
        const QStringList lines = window.Memo1->toPlainText().split(QLatin1Char('\n'));
        if (c.lines > 0) {
            EXPECT_EQ(lines.size(), c.lines);
        }
        EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [&](const QString& line) { return line.size() <= maxLine; }));
        // Counting the letter "a" shows that splitting long lines loses no text. The minimum
        // applies to the 50 MB case, where just the first kMaxFileBytes bytes are shown.
        EXPECT_EQ(window.Memo1->toPlainText().count(QLatin1Char('a')),
                  std::min<qsizetype>(c.bytes.count('a'), TForm3::kMaxFileBytes));
        EXPECT_EQ(dialogs.messages(), c.messages);
    }
}
