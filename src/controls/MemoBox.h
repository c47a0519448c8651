#pragma once

#include <QTextCursor>
#include <QWidget>

class QPlainTextEdit;
class QScrollBar;
class QStackedLayout;

namespace controls {

class LineTextView;

// A multi-line text box. It is a plain text box (QPlainTextEdit), except while it holds a
// long text the program set (setPlainText, appendPlainText): such a text is shown by a
// view that keeps it as one string and lays out only the lines in view, since the plain
// box takes seconds and some 190 bytes a line to take a million lines. The view scrolls,
// selects and copies as the box does; the user's first edit puts the plain box, with the
// same text, caret, selection and scroll position, in its place and gives it that input.
class MemoBox : public QWidget {
    Q_OBJECT
public:
    // Texts of at least this many lines go to the view.
    static constexpr int kLongText = 1000;

    explicit MemoBox(QWidget* parent = nullptr);

    void setPlainText(const QString& text);
    void appendPlainText(const QString& text);
    void clear();
    QString toPlainText() const;

    // The vertical scroll bar of what shows now (view or plain box).
    QScrollBar* verticalScrollBar() const;
    // Start and End move the caret in either; the other moves need the plain box.
    void moveCursor(QTextCursor::MoveOperation operation);
    void setTabChangesFocus(bool changes);
    void setVerticalScrollBarPolicy(Qt::ScrollBarPolicy policy);

    // Whether the view shows the text now (false: the plain box).
    bool showsLongText() const;
    QPlainTextEdit* editor() const { return editor_; }
    LineTextView* view() const { return view_; }

private:
    void showView(bool view);
    void becomeEditable();

    QStackedLayout* stack_;
    QPlainTextEdit* editor_;
    LineTextView* view_;
};

}  // namespace controls
