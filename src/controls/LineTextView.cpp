/*
 * Draws a LineText row by row and turns keys and mouse events into moves of a caret and an anchor,
 * both offsets into the whole text, with the selection between them. The user's moves go through
 * moveCaret, which clamps, scrolls the caret into view and restarts its blinking. The vertical
 * scroll bar counts lines and the horizontal one pixels; their ranges must be recomputed when the
 * text, the font or the size changes. A line's layout is built afresh each time it is drawn or
 * measured. Input that would change the text goes to the edit handler, from the context menu as a
 * key press.
 */
#include "controls/LineTextView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <algorithm>

namespace controls {

namespace {

// Input that changes the text, beside typed characters.
bool isEditingKey(const QKeyEvent& event)
{
    for (const QKeySequence::StandardKey key :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Delete,
          QKeySequence::Backspace, QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord,
          QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine, QKeySequence::InsertParagraphSeparator,
          QKeySequence::InsertLineSeparator}) {
        if (event.matches(key))
            return true;
    }
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    // Tab and Escape carry control characters, which are not printable, so they do not count as
    // edits.
    const QString typed = event.text();
    return !typed.isEmpty() && typed.front().isPrint();
}

}  // namespace

LineTextView::LineTextView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The null event stands for the first font: it sets the row height and the scroll bars before
    // any text is given.
    changeEvent(nullptr);
}

LineTextView::~LineTextView() = default;

void LineTextView::setText(QString text)
{
    text_.setText(std::move(text));
    // Reset because the old offsets may lie beyond the end of the new text.
    position_ = anchor_ = 0;
    column_ = -1;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void LineTextView::appendLine(const QString& line)
{
    // Text added at the end leaves earlier offsets valid, so the caret, the selection and the
    // scroll position are kept; the view does not follow the new line.
    text_.append(line);
    updateScrollBars();
    viewport()->update();
}

void LineTextView::setSelection(qsizetype anchor, qsizetype position)
{
    // The anchor is set first, since moveCaret leaves it alone when told to keep it. Both ends are
    // clamped, so offsets out of range select up to the edge of the text.
    anchor_ = std::clamp<qsizetype>(anchor, 0, text_.size());
    moveCaret(position, true);
}

QString LineTextView::selectedText() const
{
    const qsizetype from = std::min(anchor_, position_);
    return text_.text().mid(from, std::max(anchor_, position_) - from);
}

int LineTextView::topLine() const
{
    return verticalScrollBar()->value();
}

// --- Layout ---------------------------------------------------------------------------------

std::unique_ptr<QTextLayout> LineTextView::layoutOf(int line) const
{
    // One unwrapped row holds the whole line, so callers read just lineAt(0), after checking that
    // there is a row, and cursor offsets in the layout are offsets from the line's start.
    auto layout = std::make_unique<QTextLayout>(text_.line(line).toString(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine row = layout->createLine();
    if (row.isValid())
        row.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

int LineTextView::lineTop(int line) const
{
    const int top = topLine();
    return (top == 0 ? kMargin : 0) + (line - top) * lineHeight_;
}

// Lines wholly in view below the margin, at least one.
int LineTextView::linesInView() const
{
    // With rows of 16 pixels, a height of 101 gives (101 - 4 - 1) / 16 = 6. The minimum of 1 keeps
    // paging moving in a very low box.
    return std::max(1, (viewport()->height() - kMargin - 1) / lineHeight_);
}

qsizetype LineTextView::positionAt(const QPoint& point) const
{
    const int top = topLine();
    const int y0 = lineTop(top);
    // Integer division rounds toward zero, which would put a point just above the rows on the top
    // line. It gets the line before instead, so a drag past the upper edge scrolls up.
    const int offset = point.y() < y0 ? -1 : (point.y() - y0) / lineHeight_;
    const int line = std::clamp(top + offset, 0, text_.lineCount() - 1);
    const auto layout = layoutOf(line);
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    const int column = layout->lineCount() ? layout->lineAt(0).xToCursor(x) : 0;
    return text_.lineStart(line) + column;
}

int LineTextView::caretX(qsizetype position) const
{
    const int line = text_.lineOf(position);
    const auto layout = layoutOf(line);
    return layout->lineCount() ? int(layout->lineAt(0).cursorToX(int(position - text_.lineStart(line)))) : 0;
}

void LineTextView::updateScrollBars()
{
    QScrollBar* vertical = verticalScrollBar();
    const int inView = linesInView();
    vertical->setRange(0, std::max(0, text_.lineCount() - inView));
    vertical->setPageStep(inView);
    vertical->setSingleStep(1);
    // Measures one line instead of laying out all of them; the one with the most characters is the
    // widest in a fixed-pitch font.
    const int widest = int(std::ceil(layoutOf(text_.longestLine())->maximumWidth())) + 2 * kMargin + 1;
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, widest - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(QFontMetrics(font()).averageCharWidth() * 2);
}

void LineTextView::ensureCaretVisible()
{
    const int line = text_.lineOf(position_);
    QScrollBar* vertical = verticalScrollBar();
    if (line < vertical->value())
        vertical->setValue(line);
    else if (line >= vertical->value() + linesInView())
        vertical->setValue(line - linesInView() + 1);
    QScrollBar* horizontal = horizontalScrollBar();
    const int x = caretX(position_) + kMargin;
    const int width = viewport()->width();
    // Keeps a margin on either side of the caret; at the start of a line this scrolls fully back
    // to 0.
    if (x - horizontal->value() < kMargin)
        horizontal->setValue(x - kMargin);
    else if (x - horizontal->value() > width - kMargin)
        horizontal->setValue(x - width + kMargin);
}

// --- Painting -------------------------------------------------------------------------------

void LineTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette& colors = palette();
    painter.setPen(colors.color(QPalette::Text));
    const qsizetype from = std::min(anchor_, position_), to = std::max(anchor_, position_);
    const int x = kMargin - horizontalScrollBar()->value();
    const int height = viewport()->height();
    for (int line = topLine(); line < text_.lineCount() && lineTop(line) < height; ++line) {
        const auto layout = layoutOf(line);
        const qsizetype start = text_.lineStart(line), length = text_.lineLength(line);
        QList<QTextLayout::FormatRange> selections;
        // Clips the selection to this line, in offsets from its start. A selection from 3 to 12
        // over a line that starts at 5 and is 4 long gives start 0 and length 4; one that covers
        // just the line break gives length 0.
        if (from < to && from <= start + length && to > start) {
            QTextLayout::FormatRange selected;
            selected.start = int(std::max(from, start) - start);
            selected.length = int(std::min(to, start + length) - start) - selected.start;
            selected.format.setBackground(colors.brush(QPalette::Highlight));
            selected.format.setForeground(colors.brush(QPalette::HighlightedText));
            selections << selected;
        }
        const QPointF origin(x, lineTop(line));
        layout->draw(&painter, origin, selections);
        if (caretShown_ && text_.lineOf(position_) == line)
            layout->drawCursor(&painter, origin, int(position_ - start));
    }
}

void LineTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void LineTextView::changeEvent(QEvent* event)
{
    if (event)
        QAbstractScrollArea::changeEvent(event);
    if (!event || event->type() == QEvent::FontChange) {
        QTextLayout probe(QStringLiteral("X"), font());
        probe.beginLayout();
        QTextLine row = probe.createLine();
        probe.endLayout();
        // At least 1, because linesInView and positionAt divide by it; it must be set before the
        // scroll bars are updated.
        lineHeight_ = std::max(1, int(std::ceil(row.height())));
        updateScrollBars();
    }
}

// --- Caret and selection --------------------------------------------------------------------

void LineTextView::moveCaret(qsizetype position, bool keepAnchor, bool keepColumn)
{
    position_ = std::clamp<qsizetype>(position, 0, text_.size());
    if (!keepAnchor)
        anchor_ = position_;
    // Makes the next vertical move start from the caret's own x; only the line and page moves of
    // keyPressEvent ask to keep the old one.
    if (!keepColumn)
        column_ = -1;
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
}

qsizetype LineTextView::wordBoundary(qsizetype from, bool forward) const
{
    const int line = text_.lineOf(from);
    const qsizetype start = text_.lineStart(line);
    // The layout knows only its own line, so at either end of the line the step crosses the '\n'
    // by one position; at the ends of the text it stays put.
    if (forward && from == start + text_.lineLength(line))
        return std::min(from + 1, text_.size());
    if (!forward && from == start)
        return std::max<qsizetype>(from - 1, 0);
    const auto layout = layoutOf(line);
    const int at = int(from - start);
    return start + (forward ? layout->nextCursorPosition(at, QTextLayout::SkipWords)
                            : layout->previousCursorPosition(at, QTextLayout::SkipWords));
}

void LineTextView::selectAll()
{
    anchor_ = 0;
    moveCaret(text_.size(), true);
}

void LineTextView::copy() const
{
    if (anchor_ != position_)
        QGuiApplication::clipboard()->setText(selectedText());
}

void LineTextView::restartBlink()
{
    // Shows the caret at once after a move, so it does not vanish while a key is held down;
    // without focus it stays hidden.
    caretShown_ = hasFocus();
    // The flash time covers one showing and one hiding, so 1000 ms toggles the caret every 500. A
    // time of 0 or less leaves it steadily shown.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void LineTextView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    caretShown_ = !caretShown_;
    viewport()->update();
}

void LineTextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void LineTextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    caretShown_ = false;
    viewport()->update();
}

// --- Input ----------------------------------------------------------------------------------

void LineTextView::keyPressEvent(QKeyEvent* event)
{
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const int line = text_.lineOf(position_);
    const qsizetype lineStart = text_.lineStart(line), lineEnd = lineStart + text_.lineLength(line);
    // Up and Down keep the x the caret had when they began.
    const auto toLine = [&](int target) {
        // A run of vertical moves begins here, so the x is taken once. Later moves reuse it, and
        // passing through a short line does not pull the caret to the left for good.
        if (column_ < 0)
            column_ = caretX(position_);
        // Page moves can aim outside the text; they land on its first or last line.
        target = std::clamp(target, 0, text_.lineCount() - 1);
        const auto layout = layoutOf(target);
        const int column = layout->lineCount() ? layout->lineAt(0).xToCursor(column_) : 0;
        const int keptColumn = column_;
        moveCaret(text_.lineStart(target) + column, extend, true);
        column_ = keptColumn;
    };
    // Copying and moves are tried first, then editing. A key that matches nothing is ignored,
    // which lets Qt offer it to the parent widget. Shift is read separately, so a move and its
    // selecting form share one branch.
    if (event->matches(QKeySequence::Copy) || (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ControlModifier))
        copy();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::MoveToNextChar) || event->matches(QKeySequence::SelectNextChar))
        moveCaret(position_ + 1, extend);
    else if (event->matches(QKeySequence::MoveToPreviousChar) || event->matches(QKeySequence::SelectPreviousChar))
        moveCaret(position_ - 1, extend);
    else if (event->matches(QKeySequence::MoveToNextWord) || event->matches(QKeySequence::SelectNextWord))
        moveCaret(wordBoundary(position_, true), extend);
    else if (event->matches(QKeySequence::MoveToPreviousWord) || event->matches(QKeySequence::SelectPreviousWord))
        moveCaret(wordBoundary(position_, false), extend);
    else if (event->matches(QKeySequence::MoveToNextLine) || event->matches(QKeySequence::SelectNextLine))
        toLine(line + 1);
    else if (event->matches(QKeySequence::MoveToPreviousLine) || event->matches(QKeySequence::SelectPreviousLine))
        toLine(line - 1);
    else if (event->matches(QKeySequence::MoveToNextPage) || event->matches(QKeySequence::SelectNextPage))
        toLine(line + linesInView());
    else if (event->matches(QKeySequence::MoveToPreviousPage) || event->matches(QKeySequence::SelectPreviousPage))
        toLine(line - linesInView());
    else if (event->matches(QKeySequence::MoveToStartOfLine) || event->matches(QKeySequence::SelectStartOfLine) ||
             event->matches(QKeySequence::MoveToStartOfBlock) || event->matches(QKeySequence::SelectStartOfBlock))
        moveCaret(lineStart, extend);
    else if (event->matches(QKeySequence::MoveToEndOfLine) || event->matches(QKeySequence::SelectEndOfLine) ||
             event->matches(QKeySequence::MoveToEndOfBlock) || event->matches(QKeySequence::SelectEndOfBlock))
        moveCaret(lineEnd, extend);
    else if (event->matches(QKeySequence::MoveToStartOfDocument) || event->matches(QKeySequence::SelectStartOfDocument))
        moveCaret(0, extend);
    else if (event->matches(QKeySequence::MoveToEndOfDocument) || event->matches(QKeySequence::SelectEndOfDocument))
        moveCaret(text_.size(), extend);
    else if (isEditingKey(*event))
        edit(*event);
    else
        event->ignore();
}

void LineTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Marks a drag that began in this box; mouseMoveEvent extends the selection only while
        // this is set.
        selecting_ = true;
        moveCaret(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        edit(*event);  // pastes the mouse selection
    }
}

void LineTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    moveCaret(positionAt(event->position().toPoint()), true);
}

void LineTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    selecting_ = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Where the platform has a mouse selection, a finished drag fills it; a plain click leaves its
    // earlier content alone.
    if (anchor_ != position_ && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// Selects the word under the pointer (letters and digits), or the one character there.
void LineTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype at = positionAt(event->position().toPoint());
    const int line = text_.lineOf(at);
    const QStringView chars = text_.line(line);
    const qsizetype start = text_.lineStart(line);
    const auto inWord = [&](qsizetype i) { return i >= 0 && i < chars.size() && chars[i].isLetterOrNumber(); };
    qsizetype begin = at - start, end = begin;
    // A click on the right half of a letter gives the position after it, so the character before
    // counts too: in "ab cd", position 2 is before the space but still selects "ab".
    if (inWord(begin) || inWord(begin - 1)) {
        while (inWord(begin - 1))
            --begin;
        while (inWord(end))
            ++end;
    } else if (end < chars.size()) {
        ++end;
    }
    // The anchor goes to the word's start and the caret to its end, so a drag extends from the
    // start.
    anchor_ = start + begin;
    moveCaret(start + end, true);
    selecting_ = true;  // a drag goes on from there
}

// The menu a plain text box shows, with the same entries; those that change the text hand
// over to the editable box.
void LineTextView::contextMenuEvent(QContextMenuEvent* event)
{
    const auto tr = [](const char* text, QKeySequence::StandardKey key = QKeySequence::UnknownKey) {
        // Uses the translation context of Qt's own text control, so Qt's translations apply if
        // loaded. Menus show what follows the tab as the shortcut.
        QString shown = QCoreApplication::translate("QWidgetTextControl", text);
        if (key != QKeySequence::UnknownKey)
            shown += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
        return shown;
    };
    const bool selected = anchor_ != position_;
    QMenu menu(this);
    menu.addAction(tr("&Undo", QKeySequence::Undo))->setEnabled(false);
    menu.addAction(tr("&Redo", QKeySequence::Redo))->setEnabled(false);
    menu.addSeparator();
    QAction* cut = menu.addAction(tr("Cu&t", QKeySequence::Cut));
    cut->setEnabled(selected);
    QAction* copyAction = menu.addAction(tr("&Copy", QKeySequence::Copy));
    copyAction->setEnabled(selected);
    QAction* paste = menu.addAction(tr("&Paste", QKeySequence::Paste));
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    paste->setEnabled(clipboard && clipboard->hasText());
    QAction* remove = menu.addAction(tr("Delete"));
    remove->setEnabled(selected);
    menu.addSeparator();
    QAction* all = menu.addAction(tr("Select All", QKeySequence::SelectAll));
    all->setEnabled(text_.size() > 0);
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copyAction) {
        copy();
    } else if (chosen == all) {
        selectAll();
    } else if (chosen == cut || chosen == paste || chosen == remove) {
        // The chosen change is sent as the key press that stands for it (Delete, Ctrl+X or
        // Ctrl+V), so whoever receives it can act as if it had been typed.
        QKeyEvent key(QEvent::KeyPress, chosen == remove ? Qt::Key_Delete : chosen == cut ? Qt::Key_X : Qt::Key_V,
                      chosen == remove ? Qt::NoModifier : Qt::ControlModifier);
        edit(key);
    }
}

void LineTextView::inputMethodEvent(QInputMethodEvent* event)
{
    // An event with neither committed nor composed text brings no input, so it must not trigger
    // the switch to editing.
    if (event->commitString().isEmpty() && event->preeditString().isEmpty())
        return;
    edit(*event);
}

QVariant LineTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImCursorRectangle: {
        const int line = text_.lineOf(position_);
        // Uses the same margin and scroll offset as paintEvent, so the input method can place its
        // window at the drawn caret.
        return QRect(kMargin + caretX(position_) - horizontalScrollBar()->value(), lineTop(line), 1, lineHeight_);
    }
    case Qt::ImCursorPosition:
        // Counted from the line's start, to match the surrounding text, which is that line alone.
        return int(position_ - text_.lineStart(text_.lineOf(position_)));
    case Qt::ImSurroundingText:
        return text_.line(text_.lineOf(position_)).toString();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void LineTextView::edit(QEvent& input)
{
    // Calling an empty std::function would throw, so without a handler the input is dropped.
    if (editHandler_)
        editHandler_(input);
}

}  // namespace controls
