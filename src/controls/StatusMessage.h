#pragma once

#include <QString>

class QStatusBar;

namespace controls {

// The status message of a window: one text across the whole bar (no panels), kept until the
// next text. Windows sound their beeps between setting the font and the text, so the two
// steps are separate; the text reads back through QStatusBar::currentMessage().
void setStatusFont(QStatusBar& bar);  // bold, 16 points
void setStatusText(QStatusBar& bar, const QString& text);
void showStatus(QStatusBar& bar, const QString& text);  // both
// Fixes the bar's height to what the status font needs, so the first message does not make
// the bar grow and the window's layout jump.
void reserveStatusHeight(QStatusBar& bar);

}  // namespace controls
