/*
 * Keeps one plain process-wide pointer; setting it replaces the earlier watcher.
 */
#include "ServerWait.h"

namespace engine {

namespace {
ServerWait* watcher_ = nullptr;
}

void setServerWait(ServerWait* watcher)
{
    watcher_ = watcher;
}

ServerWait* serverWait()
{
    return watcher_;
}

}  // namespace engine
