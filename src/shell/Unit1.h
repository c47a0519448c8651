#pragma once

#include "shell/ReportPreview.h"

#include <QMainWindow>

class AliasComboBox;
class QLabel;
class QMenu;
class QAction;

// The main window: the user picks the database alias here; the pick re-points the database
// and the shared tables and reveals the menu of the working windows.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QString tablesPassword, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    AliasComboBox* cbAliases;
    QMenu* N1;
    QAction* Clients;
    QAction* Svaz;
    QAction* Vvod;
    QAction* Exit;
    QAction* Opisanie;
    // Printable reports; shown with N1.
    QMenu* Otchety;
    QAction* PriceList;
    QAction* StockList;
    QAction* ClientList;

    void FormShow();
    void cbAliasesChange();
    void ClientsClick();
    void SvazClick();
    void VvodClick();
    void ExitClick();
    void OpisanieClick();
    void PriceListClick();
    void StockListClick();
    void ClientListClick();

    // The reports' page set-up, kept for the run, and the tables' password they open with.
    shell::ReportSettings reportSettings;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildMenu();
    QString tablesPassword_;
    bool shown_ = false;
};

extern TForm1* Form1;
