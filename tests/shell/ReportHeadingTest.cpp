// The pharmacy that lorvak.ini names heads the program's reports.
#include "controls/Application.h"
#include "controls/RecordingDialogs.h"
#include "shell/ReportHeading.h"
#include "shell/Startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test runs in a scratch folder of its own as the working directory, with recording dialogs
// in place of the application's; TearDown puts both back.
class ReportHeadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile description(dir_.filePath("Opisanie4.txt"));  // read from the working directory
        ASSERT_TRUE(description.open(QIODevice::WriteOnly));
        description.close();
        previousDirectory_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        // The application holds a bare pointer to the dialogs, and dialogs_ goes with the fixture,
        // so the earlier ones are remembered for TearDown.
        previous_ = &controls::Application::instance().dialogs();
        controls::Application::instance().setDialogs(&dialogs_);
    }
    void TearDown() override
    {
        // The program goes first, while its dialogs and folder still exist. The report pharmacy
        // outlives it, so it is emptied for the next test.
        program_.reset();
        shell::setReportPharmacy({});
        controls::Application::instance().setDialogs(previous_);
        QDir::setCurrent(previousDirectory_);
    }
    void start()
    {
        // Without this reset the second program would be built while the first still exists.
        program_.reset();
        // The folders are the same at each call, so a second start reads the settings file that
        // the first one left.
        program_ = shell::startProgram(dir_.filePath("config/lorvak"), dir_.filePath("data/lorvak"),
                                       engine::TableStore::HashCost::Minimal);
        ASSERT_TRUE(program_);
    }

    QTemporaryDir dir_;
    controls::RecordingDialogs dialogs_;
    controls::Dialogs* previous_ = nullptr;
    QString previousDirectory_;
    std::unique_ptr<shell::Program> program_;
};

TEST_F(ReportHeadingTest, TheStartReadsThePharmacyFromTheSettingsAsItsLinesSayIt)
{
    start();  // the first start writes lorvak.ini with the password only
    EXPECT_EQ(shell::reportHeader(QStringLiteral("rariz5")).pharmacy, QString());
    EXPECT_EQ(shell::reportHeader(QStringLiteral("rariz5")).address, QString());

    QFile ini(dir_.filePath("config/lorvak/lorvak.ini"));
    // Appending keeps the password line that the first start wrote.
    ASSERT_TRUE(ini.open(QIODevice::Append));
    // The commas and the semicolon must come back as text, not as a list or the start of a
    // comment.
    ini.write("PharmacyName=Аптека № 5 «Здоровье»\nPharmacyAddress=г. Тверь, ул. Советская, 12; тел. 32-15-07\n");
    ini.close();
    start();
    const reports::ReportHeader header = shell::reportHeader(QStringLiteral("rariz5"));
    EXPECT_EQ(header.alias, QStringLiteral("rariz5"));
    EXPECT_EQ(header.pharmacy, QStringLiteral("Аптека № 5 «Здоровье»"));
    EXPECT_EQ(header.address, QStringLiteral("г. Тверь, ул. Советская, 12; тел. 32-15-07"));
}

}  // namespace
