#pragma once

#include "controls/WorkingWindow.h"

class QGroupBox;
class QPushButton;
class QToolButton;

namespace controls {
class DBEdit;
class MaskEdit;
}  // namespace controls

// The clients window: one client at a time over the clients table, with its own navigation
// and editing buttons instead of a navigator. The phone is not bound: it is shown in the
// masked box by the handlers that say so and copied into the row when the user saves.
class TformClients : public controls::WorkingWindow {
    Q_OBJECT
public:
    explicit TformClients(QWidget* parent = nullptr);
    ~TformClients() override;

    // Bound boxes, editable: typing into one starts editing the current row.
    controls::DBEdit* dbeId;
    controls::DBEdit* dbeName;
    controls::DBEdit* dbeContactFIO;
    controls::DBEdit* dbeCity;
    controls::DBEdit* dbEmail;
    controls::DBEdit* dbeAddress;
    controls::MaskEdit* MaskEdit1;

    // Navigation.
    QToolButton* sbFirst;
    QToolButton* sb1;
    QToolButton* sbNext;
    QToolButton* sbLast;
    QPushButton* BitBtnRefresh;

    // Editing.
    QGroupBox* GroupBox1;
    QPushButton* btnEdit;
    QPushButton* btnPost;
    QPushButton* btnCancel;
    QPushButton* btnDelete;
    QPushButton* btnInsert;

    // Closes the window; the default button, disabled while an edit begun by btnEdit lasts.
    QPushButton* BitBtn1;

    void FormShow();
    void FormClose();
    void sbFirstClick();
    void sb1Click();
    void sbNextClick();
    void sbLastClick();
    void BitBtnRefreshClick();
    void btnEditClick();
    void btnPostClick();
    void btnCancelClick();
    void btnDeleteClick();
    void btnInsertClick();

protected:
    void formShow() override { FormShow(); }
    void formClose() override { FormClose(); }

private:
    QWidget* buildFields();
    QWidget* buildNavigation();
    QGroupBox* buildEditing();
    void connectHandlers();

    // Puts the current row's phone into the masked box.
    void showPhone();
    // The phone a save writes: the box's text, or the phone last put into the box as it was
    // stored while the box still reads as it did then (its reading may have cut it).
    QString phoneToSave() const;
    bool phoneBoxChanged() const;
    // Notes what the box now shows as the current row's phone.
    void notePhoneShown(const QVariant& stored);

    QString shownPhone_;
    QString shownPhoneReading_;
    QVariant shownPhoneValue_;  // as stored, null included
};

extern TformClients* formClients;
