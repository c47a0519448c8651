#pragma once

#include "engine/dataset/LockHolder.h"

#include <QString>

namespace enginetest {

// Whether `message` is the stores' refusal of the table at `location` to an opening that a
// holder is in the way of, whoever it names.
inline bool isLockedRefusal(const QString& message, const QString& location)
{
    return message.startsWith(QLatin1String("Table is locked by ")) && message.endsWith(QLatin1String(": ") + location);
}

// Whether it names this workstation as the holder.
inline bool namesThisWorkstation(const QString& message)
{
    const engine::Workstation& self = engine::thisWorkstation();
    return message.contains(u'(' + self.login + QLatin1String(" on ") + self.host + QLatin1String(" since "));
}

// This process names itself as another workstation while it lives.
class StandIn {
public:
    StandIn(const QString& login, const QString& host) { engine::standInForWorkstation({login, host}); }
    ~StandIn() { engine::standInForWorkstation(saved_); }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

private:
    const engine::Workstation saved_ = engine::thisWorkstation();
};

}  // namespace enginetest
