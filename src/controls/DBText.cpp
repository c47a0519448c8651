/*
 * Rewrites the label whenever the DataLink reports a change or another field is named.
 */
#include "DBText.h"

#include "FieldText.h"

namespace controls {

DBText::DBText(QWidget* parent) : QLabel(parent)
{
    // Field text that looks like HTML shows literally; QLabel's default would render it.
    setTextFormat(Qt::PlainText);
    connect(&link_, &DataLink::changed, this, &DBText::showField);
}

void DBText::setDataField(const QString& name)
{
    fieldName_ = name;
    showField();
}

void DBText::showField()
{
    const std::optional<engine::Field> field = link_.field(fieldName_);
    setText(field ? displayText(field->type(), field->value()) : QString());
}

}  // namespace controls
