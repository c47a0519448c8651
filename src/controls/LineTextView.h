#pragma once

#include "controls/LineText.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <functional>

class QTextLayout;

namespace controls {

// Shows a long text one line per row, laying out only the lines in view, with a caret and
// a selection: the user scrolls, moves the caret, selects with the mouse or the keys, copies
// (Ctrl+C, the context menu, the mouse selection of X11). It does not edit: each editing
// input (typing, Enter, deleting, pasting, an input method) goes to the edit handler, which
// is to put an editable box with the same text in its place and give it the input.
// Lines are not wrapped; the horizontal scroll bar shows when one is wider than the box.
class LineTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LineTextView(QWidget* parent = nullptr);
    ~LineTextView() override;

    void setText(QString text);
    void appendLine(const QString& line);
    const LineText& text() const { return text_; }

    // The caret and the other end of the selection, as positions in the text.
    qsizetype position() const { return position_; }
    qsizetype anchor() const { return anchor_; }
    void setSelection(qsizetype anchor, qsizetype position);
    QString selectedText() const;
    // The first line in view (the vertical scroll bar's value).
    int topLine() const;

    using EditHandler = std::function<void(QEvent& input)>;
    void setEditHandler(EditHandler handler) { editHandler_ = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static constexpr int kMargin = 4;  // as a plain text box leaves around its text

    std::unique_ptr<QTextLayout> layoutOf(int line) const;
    int lineTop(int line) const;  // in the viewport
    int linesInView() const;
    qsizetype positionAt(const QPoint& point) const;
    int caretX(qsizetype position) const;  // in the line, from its start
    void moveCaret(qsizetype position, bool keepAnchor, bool keepColumn = false);
    qsizetype wordBoundary(qsizetype from, bool forward) const;
    void updateScrollBars();
    void ensureCaretVisible();
    void copy() const;
    void selectAll();
    void restartBlink();
    void edit(QEvent& input);

    LineText text_;
    qsizetype position_ = 0, anchor_ = 0;
    int column_ = -1;  // the x that Up and Down keep, -1: the caret's own
    int lineHeight_ = 1;
    bool caretShown_ = false;
    bool selecting_ = false;
    QBasicTimer blink_;
    EditHandler editHandler_;
};

}  // namespace controls
