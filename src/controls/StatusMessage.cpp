#include "StatusMessage.h"

#include <QStatusBar>

namespace controls {

void setStatusFont(QStatusBar& bar)
{
    QFont font = bar.font();
    font.setBold(true);
    font.setPointSize(16);
    bar.setFont(font);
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
