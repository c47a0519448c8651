#pragma once

#include "controls/WorkingWindow.h"

class QPlainTextEdit;
class QPushButton;

// The description window: the program's description and instructions, read once from
// "Opisanie4.txt" in the working directory when the window is made. The user may type
// into the text; nothing is saved.
class TForm3 : public controls::WorkingWindow {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;

    // Loads the description file into Memo1. A missing file is a message; one that cannot
    // be read throws (its full path and the system's reason), leaving Memo1 empty.
    void FormCreate();

    // Files beyond this size are shown cut to it, with a message.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    // Longer lines are broken at this length: wrapping one huge line without spaces takes
    // the text box minutes.
    static constexpr qsizetype kMaxLineChars = 10000;
};

extern TForm3* Form3;
