#include <QApplication>
#include <QStandardPaths>
#include <cstdio>
#include <gtest/gtest.h>

// Runs only where tests/xserver/with-openbox.sh asked for it: the tests type and click on the
// display, which must be a scratch X server. Exit code 77 tells ctest the tests were skipped.
int main(int argc, char** argv)
{
    const char* reason = nullptr;
    if (qEnvironmentVariableIsEmpty("LORVAK_X_TESTS"))
        reason = "run them with tests/xserver/with-openbox.sh under xvfb-run";
    else if (qEnvironmentVariableIsEmpty("DISPLAY"))
        reason = "no X display";
    else if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        reason = "xdotool is not installed";
    if (reason) {
        std::fprintf(stderr, "X-server tests skipped: %s\n", reason);
        return 77;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
