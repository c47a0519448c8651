#pragma once

#include "engine/dataset/FieldType.h"

#include <QString>
#include <QVariant>

namespace engine {
class Field;
}

namespace controls {

// How bound controls show and take field values. A null value shows as empty text.
// Shown: money as roubles in the Russian form whatever the locale ("1 234,50 р.", text::moneyText).
QString displayText(engine::FieldType type, const QVariant& value);
// Edited: money in the plain form the field reads back ("1234,5").
QString editText(engine::FieldType type, const QVariant& value);
// Writes typed text: empty text clears the field, anything else the field converts and
// checks (throwing EngineError for text it refuses).
void setFieldText(engine::Field& field, const QString& text);

}  // namespace controls
