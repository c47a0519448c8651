#pragma once

#include "engine/dataset/DataSource.h"
#include "engine/dataset/Table.h"

#include "controls/MemoBox.h"
#include "controls/WorkingWindow.h"
#include "editor/MedicineValidation.h"

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace controls {
class DBEdit;
class DBGrid;
class DBNavigator;
}  // namespace controls

// The medicine and category editor. Medicines are shown in read-only bound boxes, copied on
// request into six plain edit boxes, edited there and written back by buttons; categories
// are edited directly in a grid with a navigator. The status bar reports what the buttons did.
class TForm7 : public controls::WorkingWindow {
    Q_OBJECT
public:
    explicit TForm7(QWidget* parent = nullptr);
    ~TForm7() override;

    // Medicine area: edit boxes and the bound boxes beside them.
    QLineEdit* edLek_id;
    QLineEdit* edNazv1;
    QLineEdit* edNazv2;
    QLineEdit* edNazv3;
    QLineEdit* edIdKategor;
    QLineEdit* edCena;
    controls::DBEdit* dbeLek_id;
    controls::DBEdit* dbeNazvanie1;
    controls::DBEdit* dbeNazvanie2;
    controls::DBEdit* dbeNazvanie3;
    controls::DBEdit* dbeId_kategor;
    controls::DBEdit* dbeCena;
    QToolButton* sbFirst;
    QToolButton* sbPrior;
    QToolButton* sbNext;
    QToolButton* sbLast;
    QPushButton* btnRefresh;
    QPushButton* btnEdit;
    QPushButton* btnPost;
    QPushButton* btnDel;
    QPushButton* btnClear;
    QPushButton* btnInsert;
    QPushButton* btnGoRecNo;
    QLineEdit* edGORec;

    // Category area.
    controls::DBGrid* DBGrid2;
    controls::DBNavigator* DBNavigator2;
    QPushButton* btnBookStart;
    QPushButton* btnGoBook;
    QLabel* Image1;

    // Right-hand column.
    QPushButton* btncreateKat2;
    QPushButton* btnDelKategor2;
    QPushButton* btnShowKategor2;
    controls::DBGrid* DBGrid1;
    QPushButton* btnShowOstat;
    QPushButton* btnFind0;
    QLineEdit* edFind;
    controls::MemoBox* Memo1;

    QPushButton* BitBtnExit;
    QStatusBar* stBar;

    // The category copy table, the window's own.
    engine::Table tabKategor2;
    engine::DataSource dsKategor2;

    void FormShow();
    void FormClose();
    // Visits the categories by record number, 1 to n − 1, and returns the line it composes
    // for each ("Id=   3 --> Витамины").
    QStringList Button2Click();
    void ZapolnEdits();
    void ClearEdits();
    void btnEditClick();
    void btnClearClick();
    void sbFirstClick();
    void sbPriorClick();
    void sbNextClick();
    void sbLastClick();
    void btnRefreshClick();

    // Input validation of the six boxes (MedicineEditing.cpp). ValidFields shows a message
    // for each failed check; KategorExists reports a missing category; Lek_IdExists moves
    // the medicines to the id when it finds it and reports nothing.
    bool ValidFields();
    bool KategorExists();
    bool Lek_IdExists();

    // Replacing, inserting and deleting the medicine of the boxes, with its stock row
    // (MedicineEditing.cpp). Lek_IdExistsSklad gives the medicine's stock quantity, or -1
    // when it has no stock row, and deletes that row with deleteIt; InsertSklad adds the
    // stock row of the id in edLek_id. Both leave the stock table closed.
    void btnPostClick();
    void btnInsertClick();
    void btnDelClick();
    int Lek_IdExistsSklad(int id, bool deleteIt);
    void InsertSklad();

    // Stock listing and searches (StockSearch.cpp).
    void btnShowOstatClick();
    void btnFind0Click();
    void btnGoRecNoClick();

    // The category bookmark (CategoryBookmark.cpp).
    void btnBookStartClick();
    void btnGoBookClick();

    // The category copy table "Kategor2.db" (CategoryCopyTable.cpp).
    void TabKategor2Create();
    void btncreateKat2Click();
    void btnDelKategor2Click();
    void btnShowKategor2Click();

    // Sets the status bar's font (bold, 16 points) and shows the text, with `beeps` beeps
    // between the two steps.
    void showStatus(const QString& text, int beeps = 0);

protected:
    void formShow() override { FormShow(); }
    void formClose() override { FormClose(); }

private:
    QWidget* buildMedicineArea();
    QWidget* buildCategoryArea();
    QWidget* buildRightColumn();
    void connectHandlers();
    // Points tabKategor2 at "Kategor2.db" under the alias "rariz5" (CategoryCopyTable.cpp).
    void pointKategor2AtItsFile();
    MedicineBoxes medicineBoxes() const;
    // The current medicine as ZapolnEdits writes it into the boxes.
    MedicineBoxes currentMedicineTexts() const;

    // The medicine as «Копировать запись в окна» last copied it into the boxes, or as the
    // last replace from the boxes saved it: a replace of that row saves only while the row
    // still holds these values, so a change another workstation saved meanwhile is never
    // overwritten unseen. Boxes typed without a copy of the current row replace it as it
    // stands at the click.
    struct CopiedMedicine {
        QString alias;
        engine::Bookmark row;
        QVariantList values;
    };
    std::optional<CopiedMedicine> copied_;
    void rememberCopy();
    bool boxesHoldCopyOfCurrentMedicine() const;
    bool copiedMedicineDeletedElsewhere(int lekId) const;
    // After a replace refused because the medicine changed since it was copied.
    void showChangedElsewhere(int lekId);
    // After a delete whose question showed a stock row another workstation then changed.
    void showStockChangedElsewhere(int lekId, bool medicineDeleted);

    std::unique_ptr<CategoryLookup> categoryLookup_;  // made at the first lookup
};

extern TForm7* Form7;

// The one saved position in the categories table; empty at start.
extern engine::Bookmark KategorBookmark;
