#pragma once

#include <QComboBox>

// An editable drop-down list with typing completion that tells apart what the user does
// from what the program does:
// - picking an entry with the mouse or the arrow keys selects it and reports a change, once
//   per entry passed;
// - a typed character that, added to the text before the selection, begins an entry
//   (letter case ignored) selects the first such entry and completes its name; a change is
//   reported when that entry was not already selected;
// - any other typed character, Backspace and Delete leave no entry selected and report a change;
// - text set by the program (setText) selects nothing and reports nothing.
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

signals:
    void userChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectByUser(int index);
    bool typeCharacter(const QString& typed);

    int selected_ = -1;
};
