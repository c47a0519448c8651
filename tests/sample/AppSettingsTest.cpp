/*
 * Checks how the tables password is stored in an ini file and read back, using real files in a
 * temporary directory. GoogleTest builds a new fixture for each test, so no file carries over from
 * one test to the next. Some tests write raw bytes with a chosen mode and then load them; others
 * save through the settings object and inspect the bytes, the mode and the reloaded value. Loading
 * is checked for side effects too, since it may change a file's mode but must not create one.
 */
#include "shell/AppSettings.h"

#include "TableRows.h"
#include "engine/dataset/EngineError.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using sampletest::fileMode;
using shell::AppSettings;

namespace {

class AppSettingsFile : public ::testing::Test {
protected:
    // The mode is set by chmod after closing, so the umask cannot alter it. A failed ASSERT
    // returns only from this helper; the calling test goes on.
    void writeFile(const QByteArray& text, int mode) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    // A file that cannot be opened gives the same empty result as an empty file.
    QByteArray contents() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Must stay above path, because members are initialised in declaration order and path is
    // computed from it.
    QTemporaryDir dir;
    const QString path = AppSettings::pathIn(dir.path());
};

TEST_F(AppSettingsFile, LivesBesideTheEngineConfiguration) {
    EXPECT_EQ(AppSettings::pathIn("/etc/x"), "/etc/x/lorvak.ini");
}

TEST_F(AppSettingsFile, NewFileIsPrivateEvenUnderAPermissiveUmask) {
    // A umask of 0 removes no permission bits, so mode 0600 can only come from save itself. The
    // mask belongs to the whole process and is therefore put back before the checks.
    const mode_t previous = ::umask(0);
    AppSettings settings;
    settings.setTablesPassword("qwerty");
    settings.save(path);
    ::umask(previous);

    EXPECT_EQ(fileMode(path), 0600);
    EXPECT_EQ(contents(), "[General]\nTablesPassword=qwerty\n");
    EXPECT_EQ(AppSettings::load(path).tablesPassword(), "qwerty");
}

TEST_F(AppSettingsFile, RoundTripsAPasswordWithIniSpecialCharacters) {
    // Outer spaces, a semicolon, quotes, a hash, a backslash and Cyrillic letters could each be
    // lost or changed if the value were written without quoting or escaping.
    const QString awkward = QString::fromUtf8(" a;b=c \"d\" #e\\f пароль ");
    AppSettings settings;
    settings.setTablesPassword(awkward);
    settings.save(path);
    EXPECT_EQ(AppSettings::load(path).tablesPassword(), awkward);
}

TEST_F(AppSettingsFile, APasswordIsReadAsItIsWrittenInTheFile) {
    struct Case {
        QByteArray file;
        QString password;
    };
    // A key before any section counts as belonging to General, and spaces around the value are
    // dropped while inner ones stay, so " ab, c;d " gives "ab, c;d". The same key under Window is
    // not the password.
    const Case cases[] = {
        // By hand: QSettings would read a list (empty text) and a comment.
        {"[General]\nTablesPassword=abc,def\n", "abc,def"},
        {"[General]\r\nTablesPassword=abc;def\r\n", "abc;def"},
        {"TablesPassword = ab, c;d \n[Window]\nX=1\n", "ab, c;d"},
        {"[Window]\nTablesPassword=abc,def\n", ""},
        // As QSettings writes them, the program's own files.
        {"[General]\nTablesPassword=qwerty\n", "qwerty"},
        {"[General]\nTablesPassword=\"abc,def\"\n", "abc,def"},
        {"[General]\nTablesPassword=\"a;b \"\n", "a;b "},
        {"[General]\nTablesPassword=a\\\\b\\\"c\n", "a\\b\"c"},
        {"[General]\nTablesPassword=@@x\n", "@x"},
    };
    // Shared by both loops so that no file name repeats: the nine cases use case1.ini to
    // case9.ini, and the second loop goes on from case10.ini.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // A file of its own for each: QSettings may take a file of the same size written
        // within the same millisecond for the one it has read.
        const QString file = dir.filePath(QString("case%1.ini").arg(++number));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.file);
        out.close();
        EXPECT_EQ(AppSettings::load(file).tablesPassword().toStdString(), c.password.toStdString());
    }
    // What the program writes it reads back, also with those characters.
    for (const QString password : {"abc,def", "abc;def", "a,b;c\\d"}) {
        AppSettings settings;
        settings.setTablesPassword(password);
        const QString file = dir.filePath(QString("case%1.ini").arg(++number));
        settings.save(file);
        EXPECT_EQ(AppSettings::load(file).tablesPassword().toStdString(), password.toStdString());
    }
}

TEST_F(AppSettingsFile, SavingKeepsOtherKeysAndTightensALooseFile) {
    // The later checks look for pieces of text rather than the whole file, so the order of the
    // keys is free, but X must still stand directly under Window.
    writeFile("[General]\nTablesPassword=old\nLastAlias=rariz5\n[Window]\nX=10\n", 0644);
    AppSettings settings;
    settings.setTablesPassword("newone");
    settings.save(path);

    EXPECT_EQ(fileMode(path), 0600);
    const QByteArray text = contents();
    EXPECT_TRUE(text.contains("TablesPassword=newone"));
    EXPECT_TRUE(text.contains("LastAlias=rariz5"));
    EXPECT_TRUE(text.contains("[Window]\nX=10"));
}

TEST_F(AppSettingsFile, LoadingTightensALooseFile) {
    // Nothing is saved here, so the change from 0664 to 0600 has to happen during load.
    writeFile("[General]\nTablesPassword=abcdef\n", 0664);
    EXPECT_EQ(AppSettings::load(path).tablesPassword(), "abcdef");
    EXPECT_EQ(fileMode(path), 0600);
}

TEST_F(AppSettingsFile, MissingFileOrKeyGivesNoPassword) {
    EXPECT_EQ(AppSettings::load(path).tablesPassword(), "");
    EXPECT_FALSE(QFile::exists(path));  // loading creates nothing

    writeFile("[General]\nOther=1\n", 0600);
    EXPECT_EQ(AppSettings::load(path).tablesPassword(), "");
}

TEST_F(AppSettingsFile, UnwritablePlaceIsAnError) {
    AppSettings settings;
    settings.setTablesPassword("qwerty");
    // Save reports the missing parent folder with an exception instead of failing silently.
    EXPECT_THROW(settings.save(dir.path() + "/missing/lorvak.ini"), engine::EngineError);
}

}  // namespace
