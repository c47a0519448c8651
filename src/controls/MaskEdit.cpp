/*
 * Edits text under a mask: the box shows a display string as long as the mask, in which positions
 * hold typed characters or '_' and the rest are fixed literals. Typing, pasting and input methods
 * overwrite positions through enter, and deleting blanks them, so nothing ever shifts. Reading the
 * text turns blanks into spaces, and setting it fits the given text to the positions. With an
 * empty mask the box works as a plain QLineEdit.
 */
#include "MaskEdit.h"

#include "Application.h"
#include "Dialogs.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>
#include <functional>

namespace controls {

namespace {

const QChar kBlank = QLatin1Char('_');
const QChar kPosition = QLatin1Char('#');

}  // namespace

MaskEdit::MaskEdit(QWidget* parent) : QLineEdit(parent) {}

bool MaskEdit::acceptsAtPosition(QChar c)
{
    // Compares with '0' to '9' because QChar's own digit test also accepts the digits of other
    // scripts.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ') || c == QLatin1Char('+') ||
           c == QLatin1Char('-');
}

void MaskEdit::setEditMask(const QString& mask)
{
    if (mask == mask_)
        return;
    // Must be read before the mask changes, since text() reads blanks by the current mask; setText
    // then fits it to the new one.
    const QString current = text();
    mask_ = mask;
    setAcceptDrops(mask_.isEmpty());  // a drop would bypass the positions
    setText(current);
}

QString MaskEdit::text() const
{
    return mask_.isEmpty() ? QLineEdit::text() : readBack(QLineEdit::text());
}

void MaskEdit::setText(const QString& text)
{
    if (mask_.isEmpty())
        QLineEdit::setText(text);
    else
        showDisplay(fitted(text), 0);
}

// --- Positions ------------------------------------------------------------------------

int MaskEdit::nextPosition(int from) const
{
    for (int i = std::max(from, 0); i < mask_.size(); ++i)
        if (isPosition(i))
            return i;
    return -1;
}

int MaskEdit::previousPosition(int before) const
{
    // `before` itself is left out, so a caret just after a position finds that position.
    for (int i = std::min(before, int(mask_.size())) - 1; i >= 0; --i)
        if (isPosition(i))
            return i;
    return -1;
}

// Just after the last position that is not blank; 0 for an empty box.
int MaskEdit::endOfInput() const
{
    const QString display = QLineEdit::text();
    for (int i = display.size() - 1; i >= 0; --i)
        if (isPosition(i) && display[i] != kBlank)
            return i + 1;
    return 0;
}

QString MaskEdit::blankDisplay() const
{
    QString display = mask_;
    for (int i = 0; i < display.size(); ++i)
        if (isPosition(i))
            display[i] = kBlank;
    return display;
}

QString MaskEdit::readBack(const QString& display) const
{
    QString text = display;
    // A '_' that is a literal of the mask stays. The length does not change, so offsets in the
    // display hold for the result too.
    for (int i = 0; i < text.size(); ++i)
        if (isPosition(i) && text[i] == kBlank)
            text[i] = QLatin1Char(' ');
    return text;
}

QString MaskEdit::fitted(const QString& text) const
{
    QString display = blankDisplay();
    // A space put in is a blank: that is how a blank reads back.
    const auto place = [&](int index, QChar c) {
        // A character the positions refuse is dropped and its place stays blank.
        if (c != QLatin1Char(' ') && acceptsAtPosition(c))
            display[index] = c;
    };

    // Text that agrees with the literals is placed index by index. What text() returns has this
    // form, so setting it again keeps each character in its place.
    bool inMaskForm = text.size() <= mask_.size();
    for (int i = 0; inMaskForm && i < text.size(); ++i)
        inMaskForm = isPosition(i) || text[i] == mask_[i];
    if (inMaskForm) {
        for (int i = 0; i < text.size(); ++i)
            if (isPosition(i))
                place(i, text[i]);
        return display;
    }

    const auto isSeparator = [&](QChar c) {
        for (int i = 0; i < mask_.size(); ++i)
            if (!isPosition(i) && mask_[i] == c)
                return true;
        return false;
    };
    QStringList pieces;
    QString piece;
    bool hasSeparator = false;
    for (QChar c : text) {
        if (isSeparator(c)) {
            hasSeparator = true;
            // Empty pieces are left out, so several separators in a row count as one.
            if (!piece.isEmpty())
                pieces << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty())
        pieces << piece;

    // Without separators the characters fill the positions in order, and what does not fit is cut
    // off: for two groups of two split by '.', "1234" becomes "12.34".
    if (!hasSeparator) {
        int p = nextPosition(0);
        for (int i = 0; i < text.size() && p >= 0; ++i, p = nextPosition(p + 1))
            place(p, text[i]);
        return display;
    }

    // Each group of positions takes the next piece, cut or padded to its length.
    int group = 0;
    // For the same mask, "1.5" gives the pieces "1" and "5" and becomes "1_.5_". Groups without a
    // piece stay blank, and surplus pieces are ignored.
    for (int start = nextPosition(0); start >= 0 && group < pieces.size(); ++group) {
        int i = start;
        for (int j = 0; isPosition(i); ++i, ++j)
            if (j < pieces[group].size())
                place(i, pieces[group][j]);
        start = nextPosition(i);
    }
    return display;
}

// --- Editing --------------------------------------------------------------------------

void MaskEdit::showDisplay(const QString& display, int cursor)
{
    QLineEdit::setText(display);
    // QLineEdit::setText drops the selection and moves the caret to the end, so the caret is set
    // afterwards and callers read both beforehand.
    setCursorPosition(cursor);
}

bool MaskEdit::enter(const QString& chars)
{
    // Works on a copy: if a character is refused, the box keeps its text and selection, even when
    // earlier characters of the same input fitted.
    QString display = QLineEdit::text();
    int pos = cursorPosition();
    if (hasSelectedText()) {
        pos = selectionStart();
        for (int i = pos; i < pos + selectionLength(); ++i)
            if (isPosition(i))
                display[i] = kBlank;
    }
    for (QChar c : chars) {
        if (pos < mask_.size() && !isPosition(pos) && c == mask_[pos]) {
            ++pos;  // the literal itself: step over it
            continue;
        }
        // Literals in the way are skipped, so typing need not include them.
        const int p = nextPosition(pos);
        if (p < 0 || !acceptsAtPosition(c)) {
            Application::instance().dialogs().beep();
            return false;
        }
        display[p] = c;
        pos = p + 1;
    }
    showDisplay(display, pos);
    // Must follow showDisplay, because QLineEdit::setText clears the modified flag.
    setModified(true);
    return true;
}

void MaskEdit::blankSelection()
{
    QString display = QLineEdit::text();
    const int start = selectionStart();
    for (int i = start; i < start + selectionLength(); ++i)
        if (isPosition(i))
            display[i] = kBlank;
    showDisplay(display, start);
    setModified(true);
}

void MaskEdit::backspaceKey()
{
    if (hasSelectedText()) {
        blankSelection();
        return;
    }
    // Steps back over literals: with the caret after the '.' of "12.34", the 2 is blanked and the
    // caret goes to index 1.
    const int p = previousPosition(cursorPosition());
    if (p < 0)
        return;
    QString display = QLineEdit::text();
    display[p] = kBlank;
    showDisplay(display, p);
    setModified(true);
}

// Blanks the position after the caret and steps over it, so that repeated presses clear
// forward (positions never shift).
void MaskEdit::deleteKey()
{
    if (hasSelectedText()) {
        blankSelection();
        return;
    }
    const int p = nextPosition(cursorPosition());
    if (p < 0)
        return;
    QString display = QLineEdit::text();
    display[p] = kBlank;
    showDisplay(display, p + 1);
    setModified(true);
}

void MaskEdit::copySelection() const
{
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(readBack(QLineEdit::text()).mid(selectionStart(), selectionLength()));
}

void MaskEdit::cutSelection()
{
    if (!hasSelectedText())
        return;
    copySelection();
    blankSelection();
}

void MaskEdit::pasteClipboard()
{
    // A trailing line break would make enter refuse the whole paste, and spaces around the value
    // would use up positions.
    const QString pasted = QGuiApplication::clipboard()->text().trimmed();
    if (!pasted.isEmpty())
        enter(pasted);
}

// --- Events ---------------------------------------------------------------------------

void MaskEdit::keyPressEvent(QKeyEvent* event)
{
    if (mask_.isEmpty() || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteClipboard();
        event->accept();
        return;
    }
    // Tested before the Delete key below, because some platforms bind Shift+Delete to Cut and
    // Shift is not counted as a command there.
    if (event->matches(QKeySequence::Cut)) {
        cutSelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!command) {
        if (event->key() == Qt::Key_Backspace) {
            backspaceKey();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Delete) {
            deleteKey();
            event->accept();
            return;
        }
        const QString typed = event->text();
        const bool printable = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); });
        // Accepted even when enter refuses the text, so the key is not passed on to the parent
        // widget.
        if (printable) {
            enter(typed);
            event->accept();
            return;
        }
    }
    // Moves, selection, Enter and the like; any other edit QLineEdit would make (deleting a
    // word, undo) would break the positions and is taken back.
    const QString before = QLineEdit::text();
    // Saved as well, because putting the old text back would otherwise leave the caret at the end.
    const int cursor = cursorPosition();
    QLineEdit::keyPressEvent(event);
    if (QLineEdit::text() != before)
        showDisplay(before, cursor);
}

void MaskEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (mask_.isEmpty() || isReadOnly()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Only committed text is entered; text still being composed is not shown, as it would not fit
    // the positions.
    if (!event->commitString().isEmpty())
        enter(event->commitString());
    event->accept();
}

// A click past what was typed puts the caret at its end, where typing goes on.
void MaskEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (!mask_.isEmpty() && !hasSelectedText() && cursorPosition() > endOfInput())
        setCursorPosition(endOfInput());
}

// QLineEdit's own menu would edit the text past the positions.
void MaskEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (mask_.isEmpty()) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    // A read-only box still offers copying and selecting all.
    const bool editable = !isReadOnly();
    QMenu menu(this);
    const auto item = [&](const QString& caption, bool enabled, std::function<void()> act) {
        menu.addAction(caption, this, std::move(act))->setEnabled(enabled);
    };
    item(QStringLiteral("Вырезать"), editable && hasSelectedText(), [this] { cutSelection(); });
    item(QStringLiteral("Копировать"), hasSelectedText(), [this] { copySelection(); });
    item(QStringLiteral("Вставить"), editable && !QGuiApplication::clipboard()->text().isEmpty(), [this] { pasteClipboard(); });
    item(QStringLiteral("Удалить"), editable && hasSelectedText(), [this] { blankSelection(); });
    menu.addSeparator();
    item(QStringLiteral("Выделить всё"), true, [this] { selectAll(); });
    menu.exec(event->globalPos());
    event->accept();
}

}  // namespace controls
