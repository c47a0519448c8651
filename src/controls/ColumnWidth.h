#pragma once

#include "engine/dataset/FieldType.h"

class QFontMetrics;

namespace controls {

// The width of a grid column that shows a field: room for its header and for the widest
// value of its type. A long text field gets room for a readable part only, so the fields
// after it stay on screen; the cell elides what does not fit.
int fieldColumnWidth(const engine::FieldDef& field, const QFontMetrics& cellMetrics,
                     const QFontMetrics& headerMetrics);

}  // namespace controls
