#pragma once

#include "controls/WorkingWindow.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace controls {
class DBGrid;
class DBNavigator;
class DBText;
}  // namespace controls

// The medicines-by-category window: categories above, medicines below, and buttons that
// demonstrate step by step the index "kat", the master–detail link between the two tables,
// the categories' order and a price filter. Both grids edit their tables directly.
class TFormKategorLekSklad : public controls::WorkingWindow {
    Q_OBJECT
public:
    explicit TFormKategorLekSklad(QWidget* parent = nullptr);

    // Categories.
    controls::DBGrid* DBGrid1;
    controls::DBNavigator* DBNavigator1;
    QPushButton* btnAlfavit;
    QPushButton* btnKategor;
    controls::DBText* DBText1;
    QPlainTextEdit* Memo2;

    // Medicines.
    controls::DBGrid* DBGrid2;
    controls::DBNavigator* DBNavigator2;

    // The index list and the demonstration's buttons.
    QLabel* Label2;
    QPlainTextEdit* Memo1;
    QLabel* Label1;
    QPushButton* btnCreateKat;
    QPushButton* btnDeleteKat;
    QPushButton* btnSvaz;
    QPushButton* btnActIndex;
    QPushButton* btnDeactIndex;
    QPushButton* btnDelSvaz;
    QCheckBox* cbFiltr;
    QLineEdit* edFiltr;
    QPushButton* BitBtn1;

    void FormShow();
    void FormClose();
    // Lists the medicines table's index list as last read; run on showing only.
    void btnListClick();
    void btnCreateKatClick();
    void btnDeleteKatClick();
    void btnSvazClick();
    void btnActIndexClick();
    void btnDeactIndexClick();
    void btnDelSvazClick();
    void btnAlfavitClick();
    void btnKategorClick();
    void cbFiltrClick();
    void edFiltrChange();

protected:
    void formShow() override { FormShow(); }
    void formClose() override { FormClose(); }

private:
    QWidget* buildCategoryArea();
    QWidget* buildMedicineArea();
    QWidget* buildIndexColumn();
    void connectHandlers();
};

extern TFormKategorLekSklad* FormKategorLekSklad;
