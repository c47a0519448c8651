#pragma once

#include "engine/dataset/EngineError.h"

#include <QString>

namespace controls {

// The windows' Russian account of a server that failed a call: what happened and what the user
// can do (try again, check the network, ask whoever runs the server). Empty for a failure of
// another kind, which the windows show as they always have.
QString serverFaultText(engine::EngineError::Kind kind);

}  // namespace controls
