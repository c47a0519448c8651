#pragma once

#include <QString>

namespace engine {

// What a server call does while it waits longer than about a second for its answer: the
// program's windows show a small modal with a cancel button there, so that they repaint and
// the user can give up. Without a watcher (tools, the engine's own tests) a call waits silently
// until its answer or its deadline.
class ServerWait {
public:
    virtual ~ServerWait() = default;
    // A call to the server at `location` has waited about a second.
    virtual void serverWaitBegan(const QString& location) = 0;
    // Asked every few dozen milliseconds while that call still waits: true when the user
    // gave up on it.
    virtual bool serverWaitCancelled() = 0;
    // The call ended: answered, failed, past its deadline or given up.
    virtual void serverWaitEnded() = 0;
};

// The watcher of every server call of this process; not owned, nullptr for none.
void setServerWait(ServerWait* watcher);
ServerWait* serverWait();

}  // namespace engine
