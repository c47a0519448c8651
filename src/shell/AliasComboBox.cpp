#include "shell/AliasComboBox.h"

#include <QAbstractItemView>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

namespace {

bool isArrow(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
}

// A key that edits the box's text: a typed character, Backspace, Delete, cut, paste, undo, redo.
bool editsText(const QKeyEvent* key)
{
    const QString typed = key->text();
    if (!typed.isEmpty() && typed.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return true;
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
        return true;
    for (QKeySequence::StandardKey edit : {QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo}) {
        if (key->matches(edit))
            return true;
    }
    return false;
}

}  // namespace

AliasComboBox::AliasComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);  // completion is ours: Qt's would select without telling us
    // Qt takes the line edit's text for a pick when the focus leaves it (also when the list
    // opens) and on Return; neither is a pick here.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    // Every edit by the user, whatever made it: typing, cutting, pasting, the context menu.
    connect(lineEdit(), &QLineEdit::textEdited, this, &AliasComboBox::editedByUser);
    view()->installEventFilter(this);
    // A pick from the drop-down list, also of the entry already shown; Page Up/Down and the wheel.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            selectByUser(index);
    });
}

void AliasComboBox::setEntries(const QStringList& entries)
{
    clear();
    addItems(entries);
    setCurrentIndex(-1);
    selected_ = -1;
}

void AliasComboBox::setText(const QString& text)
{
    setCurrentIndex(-1);
    lineEdit()->setText(text);
    selected_ = -1;
}

QString AliasComboBox::text() const
{
    return lineEdit()->text();
}

void AliasComboBox::showSelectedEntry()
{
    const QString entry = selectedEntry();
    if (lineEdit()->text() != entry)
        lineEdit()->setText(entry);
}

QString AliasComboBox::selectedEntry() const
{
    return selected_ >= 0 && selected_ < count() ? itemText(selected_) : QString();
}

void AliasComboBox::selectByUser(int index)
{
    selected_ = index;
    setCurrentIndex(index);
    lineEdit()->setText(itemText(index));
    emit userChanged();
}

void AliasComboBox::moveSelection(int step)
{
    const int from = selected_;
    if (count() == 0)
        return;
    const int next = from < 0 ? 0 : std::clamp(from + step, 0, count() - 1);
    if (next == from)
        return;
    if (view()->isVisible())
        view()->setCurrentIndex(model()->index(next, modelColumn(), rootModelIndex()));
    selectByUser(next);
}

void AliasComboBox::editedByUser()
{
    editedDuringKey_ = true;
    selected_ = -1;
    emit userChanged();
}

bool AliasComboBox::complete(const QString& typed)
{
    QLineEdit* edit = lineEdit();
    const int selectionStart = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const QString prefix = edit->text().left(selectionStart) + typed;
    for (int i = 0; i < count(); ++i) {
        if (!itemText(i).startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const bool alreadySelected = selected_ == i;
        selected_ = i;
        setCurrentIndex(i);
        edit->setText(itemText(i));
        edit->setSelection(prefix.size(), itemText(i).size() - prefix.size());
        if (!alreadySelected)
            emit userChanged();
        return true;
    }
    return false;
}

void AliasComboBox::keyPressEvent(QKeyEvent* event)
{
    if (isArrow(event) && !(event->modifiers() & Qt::AltModifier)) {  // Alt+Down opens the list
        moveSelection(event->key() == Qt::Key_Down ? 1 : -1);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();  // Enter changes nothing
        return;
    }
    const QString typed = event->text();
    // Alt with a letter reaches for a menu and types nothing (Qt's line edit would insert it).
    if ((event->modifiers() & Qt::AltModifier) && !typed.isEmpty() && typed.at(0).isPrint()) {
        event->ignore();
        return;
    }
    const bool character = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (character && complete(typed)) {
        event->accept();
        return;
    }
    editedDuringKey_ = false;
    QComboBox::keyPressEvent(event);  // the line edit makes the edit and reports it
    // Backspace and Delete erase: a change even where nothing was left to erase.
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && !editedDuringKey_)
        editedByUser();
}

void AliasComboBox::inputMethodEvent(QInputMethodEvent* event)
{
    // Text composed by an input method is typed text, completed as a typed character is.
    const bool plainCommit = !event->commitString().isEmpty() && event->preeditString().isEmpty() &&
                             event->replacementLength() == 0;
    if (plainCommit && complete(event->commitString())) {
        event->accept();
        return;
    }
    QComboBox::inputMethodEvent(event);
}

void AliasComboBox::showPopup()
{
    QComboBox::showPopup();
    lineEdit()->selectAll();
}

void AliasComboBox::highlightSelectedEntry()
{
    if (selected_ >= 0) {
        view()->setCurrentIndex(model()->index(selected_, modelColumn(), rootModelIndex()));
    } else {
        view()->selectionModel()->clearCurrentIndex();
        view()->selectionModel()->clearSelection();
    }
}

bool AliasComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view() || (event->type() != QEvent::KeyPress && event->type() != QEvent::InputMethod))
        return QComboBox::eventFilter(watched, event);
    // Typing into the open list edits the box as with the list closed (the list would only
    // move its highlight); the highlight then follows the selected entry.
    if (event->type() == QEvent::InputMethod) {
        inputMethodEvent(static_cast<QInputMethodEvent*>(event));
        highlightSelectedEntry();
        return true;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (editsText(key)) {
        keyPressEvent(key);
        highlightSelectedEntry();
        return true;
    }
    if (isArrow(key) && !(key->modifiers() & Qt::AltModifier)) {
        moveSelection(key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool nothingHighlighted = !view()->currentIndex().isValid();  // after typing no entry
    if (key->key() == Qt::Key_F4 || isArrow(key) || (enter && nothingHighlighted)) {
        hidePopup();  // closing the list picks nothing
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}
