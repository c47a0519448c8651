#pragma once

#include "DataLink.h"

#include <QLineEdit>

namespace controls {

// An edit box bound to a field of a data source's current row. It follows the cursor and
// the field. Editable, typing begins an edit and writes the field at once; text the field
// refuses is the default error report and the box shows the field again. Text fields
// limit the box to their size. While the table is closed the box is empty and takes no input.
// An edit begun by typing saves only while the field still holds what the box showed, so a
// change another workstation saved since is never overwritten by text built on the old value.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    engine::DataSource* dataSource() const { return link_.dataSource(); }
    void setDataSource(engine::DataSource* source) { link_.setDataSource(source); }
    QString dataField() const { return fieldName_; }
    void setDataField(const QString& name);

    // Hides QLineEdit's: the box also refuses input while it has no field to write.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }

private:
    void showField();
    void write(const QString& text);

    DataLink link_;
    QString fieldName_;
    bool readOnly_ = false;
    bool writing_ = false;
    QVariant shownValue_;  // the field's value as the box last showed it
};

}  // namespace controls
