#pragma once

#include <QLineEdit>
#include <QString>

namespace controls {

// Puts a text into an edit box on the program's behalf. The box shows the beginning of the
// text, leading spaces included: QLineEdit::setText leaves the caret, and so the view of a
// text wider than the box, at its end.
inline void setBoxText(QLineEdit& box, const QString& text)
{
    box.setText(text);
    box.setCursorPosition(0);
}

}  // namespace controls
