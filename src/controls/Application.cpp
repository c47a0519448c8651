#include "Application.h"

#include "LockReason.h"
#include "QtDialogs.h"
#include "engine/dataset/EngineError.h"

#include <QAbstractButton>
#include <QAction>

namespace controls {

Application& Application::instance()
{
    static Application application;
    return application;
}

Application::Application() : qtDialogs_(std::make_unique<QtDialogs>()) {}

Application::~Application() = default;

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
        dialogs().showMessage(withLockReason(e.message()));
    } catch (const std::exception& e) {
        dialogs().showMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        dialogs().showMessage(QStringLiteral("Неизвестная ошибка"));
    }
}

void Application::onClicked(QAbstractButton* button, std::function<void()> handler)
{
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [handler = std::move(handler)] { instance().run(handler); });
}

void Application::onTriggered(QAction* action, std::function<void()> handler)
{
    QObject::connect(action, &QAction::triggered, action,
                     [handler = std::move(handler)] { instance().run(handler); });
}

}  // namespace controls
