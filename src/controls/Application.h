#pragma once

#include <QString>
#include <functional>
#include <memory>

class QAbstractButton;
class QAction;

namespace controls {

class Dialogs;

// The application object: the program's title, the dialogs service and the default error
// report. Every handler runs through run(), so no exception crosses Qt's event loop.
class Application {
public:
    // The one instance, made on first use.
    static Application& instance();

    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }

    Dialogs& dialogs() const;
    // Not owned; nullptr goes back to the real dialogs.
    void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

    // Runs a handler. The silent abort shows nothing; any other exception is the default
    // error report (a message box with its text), and the program goes on.
    // True when the handler finished without an exception.
    bool run(const std::function<void()>& handler);
    // The default error report for the exception being handled (call from a catch block); for
    // a locked table the text is followed by the reason in Russian (LockReason.h).
    void reportCurrentException();

    // Connect a widget's signal to a handler that runs through run().
    static void onClicked(QAbstractButton* button, std::function<void()> handler);
    static void onTriggered(QAction* action, std::function<void()> handler);

private:
    Application();
    ~Application();

    QString title_ = QStringLiteral("lorvak");
    Dialogs* dialogs_ = nullptr;
    std::unique_ptr<Dialogs> qtDialogs_;
};

}  // namespace controls
