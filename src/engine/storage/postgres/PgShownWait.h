#pragma once

// What PgConnection's waits share (PgConnectionWait.cpp, PgConnectionStart.cpp): the clock,
// and the telling of the process's server wait watcher.
#include "engine/dataset/ServerWait.h"

#include <QString>
#include <chrono>

namespace engine::pgwait {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A call shows that it waits once it has waited this long, and then asks every tick whether
// the user gave up.
constexpr milliseconds kShownAfter{1000};
constexpr milliseconds kTick{50};

// Tells the watcher that the wait ended, whichever way the call leaves.
class ShownWait {
public:
    explicit ShownWait(QString location) : location_(std::move(location)) {}
    ~ShownWait()
    {
        if (shown_)
            shown_->serverWaitEnded();
    }
    ShownWait(const ShownWait&) = delete;
    ShownWait& operator=(const ShownWait&) = delete;

    // True when the user gave up.
    bool cancelled()
    {
        if (!shown_) {
            shown_ = serverWait();
            if (!shown_)
                return false;
            shown_->serverWaitBegan(location_);
        }
        return shown_->serverWaitCancelled();
    }

private:
    QString location_;
    ServerWait* shown_ = nullptr;
};

}  // namespace engine::pgwait
