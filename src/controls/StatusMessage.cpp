#include "StatusMessage.h"

#include <QStatusBar>

namespace controls {

namespace {

QFont statusFont(QFont font)
{
    font.setBold(true);
    font.setPointSize(16);
    return font;
}

}  // namespace

void setStatusFont(QStatusBar& bar)
{
    bar.setFont(statusFont(bar.font()));
}

void reserveStatusHeight(QStatusBar& bar)
{
    bar.ensurePolished();
    // The bar is as high as a line of its font plus its margins.
    const int margins = bar.sizeHint().height() - bar.fontMetrics().height();
    const int needed = margins + QFontMetrics(statusFont(bar.font())).height();
    bar.setFixedHeight(qMax(needed, bar.sizeHint().height()));
}

void setStatusText(QStatusBar& bar, const QString& text)
{
    bar.showMessage(text);  // no timeout: it stays until the next message
}

void showStatus(QStatusBar& bar, const QString& text)
{
    setStatusFont(bar);
    setStatusText(bar, text);
}

}  // namespace controls
