#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>


namespace controls {

// A window shown modally from the main window's menu, made once and hidden between showings.
// - Centred on the screen at its first showing; later showings keep its last position.
// - Each showing runs formShow() and each closing formClose(), through the application
//   object, so an error in either is the default error report.
// - It closes by its own close or OK button and by the frame, never by Esc: Esc only
//   cancels what the focused control is editing (a working window's closing closes the
//   session, so a stray Esc would ask for the password again at the next opening).
// - Only the button given to setDefaultButton() reacts to Enter in a one-line box; a
//   dialog's other push buttons are no default buttons (Qt makes its first one default).
class WorkingWindow : public QDialog {
    Q_OBJECT
public:
    explicit WorkingWindow(QWidget* parent = nullptr);

    // The window's default button (nullptr: none), pressed by Enter while it is enabled.
    void setDefaultButton(QPushButton* button);
    QPushButton* defaultButton() const { return defaultButton_; }

    // The window's size with its frame, for a window sized so rather than by its inside: it
    // is shown at that size inside and, once the window manager has framed it at the first
    // showing, shrunk by the frame and centred again. Later showings keep the size it has.
    void setOuterSize(const QSize& size);

    // True between a showing's formShow() and its closing.
    bool isOpen() const { return open_; }

    void setVisible(bool visible) override;
    void done(int result) override;

protected:
    virtual void formShow() {}
    virtual void formClose() {}

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Waits for the first exposure of the window, framed by then.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void disarmOtherButtons();
    void centre();
    void fitOuterSize();

    QPointer<QPushButton> defaultButton_;
    bool open_ = false;
    bool centred_ = false;
    QSize outerSize_;
    bool outerSizeFitted_ = false;
};

}  // namespace controls
