#pragma once

#include "engine/dataset/EngineError.h"
#include "engine/dataset/Table.h"

#include <QString>

namespace enginetest {

// Adds 1 to a number field of the current row `times` times, each an Edit and a Post, as a
// user would; a Post refused because someone changed the row meanwhile is cancelled, the row
// read again, and not counted. Returns how many were saved.
inline int incrementTimes(engine::Table& table, const QString& field, int times)
{
    int saved = 0;
    for (int i = 0; i < times; ++i) {
        table.edit();
        engine::Field value = table.fieldByName(field);
        value.setAsFloat(value.asFloat() + 1);
        try {
            table.post();
            ++saved;
        } catch (const engine::EngineError& error) {
            if (error.kind() != engine::EngineError::Kind::RecordChanged)
                throw;
            table.cancel();
            table.refresh();
        }
    }
    return saved;
}

}  // namespace enginetest
