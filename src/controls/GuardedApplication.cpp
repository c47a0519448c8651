/*
 * Wraps Qt's event delivery so that a throwing handler is reported and its event counts as
 * unhandled.
 */
#include "GuardedApplication.h"

#include "Application.h"

namespace controls {

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        Application::instance().reportCurrentException();
        return false;
    }
}

}  // namespace controls
