#include "DBEdit.h"

#include "Application.h"
#include "BoxText.h"
#include "FieldText.h"
#include "engine/dataset/Table.h"

#include <QScopedValueRollback>

namespace controls {

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(&link_, &DataLink::changed, this, &DBEdit::showField);
    connect(this, &QLineEdit::textEdited, this, &DBEdit::write);
    // Once typing is over, show the field as it stores the text ("007" reads back as 7).
    connect(this, &QLineEdit::editingFinished, this, &DBEdit::showField);
    showField();
}

void DBEdit::setDataField(const QString& name)
{
    fieldName_ = name;
    showField();
}

void DBEdit::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    showField();
}

void DBEdit::showField()
{
    if (writing_)
        return;  // the user's own text is on its way into the field
    const std::optional<engine::Field> field = link_.field(fieldName_);
    QLineEdit::setReadOnly(readOnly_ || !field);
    QString text;
    int maxLength = 32767;  // QLineEdit's own limit
    if (field) {
        const engine::FieldDef& def = field->def();
        shownValue_ = field->value();
        text = readOnly_ ? controls::displayText(def.type, field->value()) : editText(def.type, field->value());
        if (def.type == engine::FieldType::Text && def.size > 0)
            maxLength = def.size;
    }
    // QLineEdit puts the caret at the end when its limit is set, even to the same value.
    const bool limitChanged = maxLength != this->maxLength();
    if (limitChanged)
        setMaxLength(maxLength);
    // Same text and limit: leave the caret where the user has it.
    if (limitChanged || text != this->text())
        setBoxText(*this, text);
}

void DBEdit::write(const QString& text)
{
    bool written = false;
    {
        const QScopedValueRollback guard(writing_, true);
        written = Application::instance().run([&] {
            std::optional<engine::Field> field = link_.field(fieldName_);
            if (!field)
                return;
            engine::Table* table = link_.table();
            if (table->state() == engine::DataSetState::Browse) {
                table->edit();
                // The text typed is the shown text changed: it stands on the value shown.
                if (table->state() == engine::DataSetState::Edit)
                    table->setSeenValues({{field->index(), shownValue_}});
            }
            setFieldText(*field, text);
        });
    }
    if (!written)
        showField();
}

}  // namespace controls
