#pragma once

#include <QLineEdit>

namespace controls {

// A one-line box with an edit mask, as phone numbers are typed.
// - In the mask '#' is a position: it takes a digit, a space, '+' or '-', or stays blank
//   (shown as '_'). Every other character is a literal the box shows and the caret steps over.
// - Typing overwrites the position at the caret (or the next one after literals) and moves
//   on; a key no position takes is not entered and beeps through the dialogs service.
//   Backspace and Delete blank positions, never shifting the others; a selection is blanked
//   first. A paste enters its characters like typing, all of them or, with a beep, none.
// - text() is always as long as the mask: what was typed, a space for every blank and the
//   literals. setText() fits a text into the mask: a text already in the mask's form keeps
//   its places; else a text with separators is split into the mask's groups at them, each
//   group cut or padded; a text without separators fills the positions in order. Characters
//   the positions refuse become blanks.
// - With no mask it is a plain QLineEdit.
// text(), setText() and clear() hide QLineEdit's (which see the shown text with its '_').
class MaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MaskEdit(QWidget* parent = nullptr);

    QString editMask() const { return mask_; }
    // Puts the current text through the new mask.
    void setEditMask(const QString& mask);

    QString text() const;
    void setText(const QString& text);
    void clear() { setText(QString()); }

    // Whether a position of the mask takes the character.
    static bool acceptsAtPosition(QChar c);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool isPosition(int index) const { return index >= 0 && index < mask_.size() && mask_[index] == QLatin1Char('#'); }
    int nextPosition(int from) const;
    int previousPosition(int before) const;
    int endOfInput() const;
    QString blankDisplay() const;
    QString fitted(const QString& text) const;
    QString readBack(const QString& display) const;

    // Editing; each shows the result and marks the box modified.
    bool enter(const QString& chars);  // false (and a beep) when refused
    void blankSelection();
    void backspaceKey();
    void deleteKey();
    void copySelection() const;
    void cutSelection();
    void pasteClipboard();
    void showDisplay(const QString& display, int cursor);

    QString mask_;
};

}  // namespace controls
