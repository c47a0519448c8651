#include "shell/AliasComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

AliasComboBox::AliasComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);  // completion is ours: Qt's would select without telling us
    lineEdit()->installEventFilter(this);
    // A pick from the drop-down list, also of the entry already shown.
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

bool AliasComboBox::typeCharacter(const QString& typed)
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

bool AliasComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || watched != lineEdit())
        return QComboBox::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (key->modifiers() & Qt::AltModifier || count() == 0)
            return QComboBox::eventFilter(watched, event);  // Alt+Down opens the list
        const int step = key->key() == Qt::Key_Down ? 1 : -1;
        const int next = selected_ < 0 ? 0 : std::clamp(selected_ + step, 0, count() - 1);
        if (next != selected_)
            selectByUser(next);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;  // Enter changes nothing; Qt would take it for a pick of the typed text
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        lineEdit()->event(event);
        selected_ = -1;
        emit userChanged();
        return true;
    default:
        break;
    }
    const QString typed = key->text();
    if (typed.isEmpty() || !typed.at(0).isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return QComboBox::eventFilter(watched, event);
    if (typeCharacter(typed))
        return true;
    lineEdit()->event(event);
    selected_ = -1;
    emit userChanged();
    return true;
}
