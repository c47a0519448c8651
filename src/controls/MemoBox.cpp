/*
 * Keeps a text in one of two stacked widgets, the plain editor or the line view, and forwards each
 * call to the one that is current. setPlainText picks the widget by line count and empties the
 * other, so the text is held once. Input that would edit the view comes back through the handler
 * set in the constructor, which first moves the text to the editor and then passes the input on.
 * The stack's current widget is the only record of the mode, and showView is where it changes.
 */
#include "controls/MemoBox.h"

#include "controls/LineTextView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedLayout>

namespace controls {

MemoBox::MemoBox(QWidget* parent)
    : QWidget(parent), stack_(new QStackedLayout(this)), editor_(new QPlainTextEdit(this)), view_(new LineTextView(this))
{
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(editor_);
    stack_->addWidget(view_);
    setFocusPolicy(Qt::StrongFocus);
    showView(false);
    // The text has to be in the editor before the input is sent on, or a key would act on an empty
    // box. A mouse press goes to the viewport, where a scroll area receives its mouse events.
    view_->setEditHandler([this](QEvent& input) {
        becomeEditable();
        QWidget* target = input.type() == QEvent::MouseButtonPress ? editor_->viewport() : static_cast<QWidget*>(editor_);
        QCoreApplication::sendEvent(target, &input);
    });
}

void MemoBox::setPlainText(const QString& text)
{
    // Lines are newlines plus one: 999 newlines make 1000 lines and go to the view, 998 stay in
    // the editor. An empty text counts as one line, so clear() brings the editor back.
    if (text.count(u'\n') + 1 >= kLongText) {
        editor_->clear();
        view_->setText(text);
        showView(true);
    } else {
        view_->setText(QString());
        editor_->setPlainText(text);
        showView(false);
    }
}

void MemoBox::appendPlainText(const QString& text)
{
    // Appending does not switch widgets: a text that grows past kLongText in the editor stays
    // there until setPlainText is called.
    if (showsLongText()) {
        view_->appendLine(text);
        QScrollBar* scrollBar = view_->verticalScrollBar();
        scrollBar->setValue(scrollBar->maximum());  // as the plain box follows its end
        return;
    }
    editor_->appendPlainText(text);
}

void MemoBox::clear()
{
    setPlainText(QString());
}

QString MemoBox::toPlainText() const
{
    return showsLongText() ? view_->text().text() : editor_->toPlainText();
}

QScrollBar* MemoBox::verticalScrollBar() const
{
    return showsLongText() ? view_->verticalScrollBar() : editor_->verticalScrollBar();
}

void MemoBox::moveCursor(QTextCursor::MoveOperation operation)
{
    if (!showsLongText()) {
        editor_->moveCursor(operation);
    } else if (operation == QTextCursor::Start || operation == QTextCursor::End) {
        const qsizetype at = operation == QTextCursor::Start ? 0 : view_->text().size();
        view_->setSelection(at, at);
    }
}

void MemoBox::setTabChangesFocus(bool changes)
{
    editor_->setTabChangesFocus(changes);  // the view never takes a tab
}

void MemoBox::setVerticalScrollBarPolicy(Qt::ScrollBarPolicy policy)
{
    editor_->setVerticalScrollBarPolicy(policy);
    view_->setVerticalScrollBarPolicy(policy);
}

bool MemoBox::showsLongText() const
{
    return stack_->currentWidget() == view_;
}

void MemoBox::showView(bool view)
{
    QWidget* shown = view ? static_cast<QWidget*>(view_) : editor_;
    // hasFocus() follows the focus proxy, so it is asked while the proxy is still the old widget.
    const bool hadFocus = hasFocus();
    stack_->setCurrentWidget(shown);
    setFocusProxy(shown);
    if (hadFocus)
        shown->setFocus();
}

// The moment the user edits a long text: the plain box takes the whole text, which costs
// what the view saved, once.
void MemoBox::becomeEditable()
{
    const int top = view_->topLine();
    const int left = view_->horizontalScrollBar()->value();
    const qsizetype anchor = view_->anchor(), position = view_->position();
    editor_->setPlainText(view_->text().text());
    QTextCursor cursor = editor_->textCursor();
    // Anchor first, then the caret, so a backward selection keeps its direction: anchor 9 and
    // position 4 select 4 to 9 with the caret at 4.
    cursor.setPosition(int(anchor));
    cursor.setPosition(int(position), QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
    showView(false);
    view_->setText(QString());
    // Scrolled last, because setting the cursor may scroll the editor to the caret.
    editor_->verticalScrollBar()->setValue(top);
    editor_->horizontalScrollBar()->setValue(left);
}

}  // namespace controls
