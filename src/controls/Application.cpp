#include "Application.h"

#include "LockReason.h"
#include "QtDialogs.h"
#include "ServerFaultText.h"
#include "engine/dataset/ServerWait.h"
#include "engine/dataset/EngineError.h"

#include <QAbstractButton>
#include <QAction>

namespace controls {

Application& Application::instance()
{
    static Application application;
    return application;
}

namespace {

// The engine's watcher of slow server calls: whichever dialogs are current at the time.
class DialogsServerWait : public engine::ServerWait {
public:
    void serverWaitBegan(const QString& location) override
    {
        shown_ = &Application::instance().dialogs();
        shown_->serverWaitBegan(location);
    }
    bool serverWaitCancelled() override { return shown_ && shown_->serverWaitCancelled(); }
    void serverWaitEnded() override
    {
        if (shown_)
            shown_->serverWaitEnded();
        shown_ = nullptr;
    }

private:
    Dialogs* shown_ = nullptr;  // the dialogs that began the wait end it
};

DialogsServerWait serverWaitOfDialogs;

}  // namespace

Application::Application() : qtDialogs_(std::make_unique<QtDialogs>())
{
    engine::setServerWait(&serverWaitOfDialogs);
}

Application::~Application()
{
    engine::setServerWait(nullptr);
}

Dialogs& Application::dialogs() const
{
    return dialogs_ ? *dialogs_ : *qtDialogs_;
}

bool Application::run(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        reportCurrentException();
        return false;
    }
}

void Application::reportCurrentException()
{
    try {
        throw;
    } catch (const engine::Abort&) {
        // The silent abort: whoever threw it has shown what was needed.
    } catch (const engine::EngineError& e) {
        // A server that failed the call: the Russian account, the engine's text as details.
        if (const QString serverFault = serverFaultText(e.kind()); !serverFault.isEmpty())
            dialogs().showMessage(serverFault, e.message());
        else
            dialogs().showMessage(withLockReason(e.message()));
    } catch (const std::exception& e) {
        dialogs().showMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        dialogs().showMessage(QStringLiteral("Неизвестная ошибка"));
    }
}

void Application::onClicked(QAbstractButton* button, std::function<void()> handler)
{
    // The button is also the context object, so the connection and the stored handler go when it
    // is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [handler = std::move(handler)] { instance().run(handler); });
}

void Application::onTriggered(QAction* action, std::function<void()> handler)
{
    QObject::connect(action, &QAction::triggered, action,
                     [handler = std::move(handler)] { instance().run(handler); });
}

}  // namespace controls
