#pragma once

#include <QComboBox>

// An editable drop-down list with typing completion that tells apart what the user does
// from what the program does:
// - picking an entry with the mouse, with Enter in the open list, or with the arrow keys in the
//   box or in the open list selects it and reports a change, once per entry passed;
// - a typed character that, added to the text before the selection, begins an entry
//   (letter case ignored) selects the first such entry and completes its name; a change is
//   reported when that entry was not already selected;
// - every other edit by the user (typing, Backspace, Delete, cutting, pasting, undoing, from the
//   keyboard or the context menu) leaves no entry selected and reports a change;
// - typing and erasing with the list open work as with it closed, the list's highlight
//   following the selected entry;
// - opening and closing the list, Enter in the box or in the list with no entry highlighted,
//   and the focus leaving the box pick nothing;
// - text set by the program (setText) selects nothing and reports nothing.
// Keys reach the box itself (its line edit passes the focus to it), so they are handled here and
// not in a filter on the line edit.
class AliasComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit AliasComboBox(QWidget* parent = nullptr);

    void setEntries(const QStringList& entries);
    void setText(const QString& text);
    QString text() const;
    // The entry the user selected, or -1.
    int selectedIndex() const { return selected_; }
    QString selectedEntry() const;
    // Puts the selected entry (empty when none) into the box, keeping the selection.
    void showSelectedEntry();
    // Opening the list selects the box's text, so that typing replaces it.
    void showPopup() override;

signals:
    void userChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    // Keys of the open list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectByUser(int index);
    // From the selected entry, the first entry when none is selected.
    void moveSelection(int step);
    bool complete(const QString& typed);
    void editedByUser();
    // In the open list, the selected entry; none when no entry is selected.
    void highlightSelectedEntry();

    int selected_ = -1;
    bool editedDuringKey_ = false;
};
