/*
 * Checks that the status bar's font and text can be set one at a time, and that showStatus()
 * leaves the bar with both.
 */
#include "controls/StatusMessage.h"

#include <QStatusBar>
#include <gtest/gtest.h>

TEST(StatusMessageTest, FontAndTextAreSeparateSteps)
{
    QStatusBar bar;
    // Starts from a smaller font that isn't bold, so the checks below can pass only if
    // setStatusFont() changed it.
    bar.setFont(QFont(QStringLiteral("Arial"), 9));

    controls::setStatusFont(bar);
    EXPECT_TRUE(bar.font().bold());
    EXPECT_EQ(bar.font().pointSize(), 16);
    EXPECT_EQ(bar.currentMessage(), "");

    controls::setStatusText(bar, QStringLiteral("  Записано..."));
    EXPECT_EQ(bar.currentMessage(), "  Записано...");

    controls::showStatus(bar, QStringLiteral("  Нет такого лекарства"));
    EXPECT_EQ(bar.currentMessage(), "  Нет такого лекарства");
    EXPECT_TRUE(bar.font().bold());
    EXPECT_EQ(bar.font().pointSize(), 16);
}
