#pragma once

#include "reports/Reports.h"

#include <QDialog>
#include <QPageLayout>
#include <QPrinter>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;

namespace reports {
class PagedReport;
}

namespace shell {

class ReportPageView;

// The report's title as the menu and the preview show it.
QString reportTitle(reports::ReportKind kind);

// What the reports of one run of the program share: the page set-up chosen last, and the
// tables' password that the alias pick gives the session.
struct ReportSettings {
    QPageLayout pageSetup;
    QString tablesPassword;
};

// The preview of a report laid out once (reports::PagedReport): its pages on screen with zoom
// and page navigation, page set-up and orientation (laid out again, with the progress; a
// cancel keeps the pages as they were), printing and saving as PDF from the pages as laid out.
// Texts and icons are those of Qt's own print preview, in the program's language.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(std::unique_ptr<reports::PagedReport> report, ReportSettings& settings, QWidget* parent);
    ~ReportPreview() override;

    const reports::PagedReport& report() const { return *report_; }
    ReportPageView* view() const { return view_; }
    // Lays the report out on `pageSetup` (with the progress); true when done, false when the
    // user cancelled, and the pages stay as they were. The set-up is remembered for the run.
    bool changePageSetup(const QPageLayout& pageSetup);
    // Paints every page on `printer` (its page set-up chosen in the print dialog); false when
    // cancelled or refused.
    bool printOn(QPrinter& printer);
    // Writes the pages into a PDF file (replaced only when complete); false when cancelled or
    // it could not be written (the user was told).
    bool savePdf(const QString& path);

private:
    QAction* addAction(const char* objectName, const char* qtText, const char* icon);
    void showPageNumber(int page);
    void showZoom(qreal zoom);
    void pageSetupClicked();
    void printClicked();
    void savePdfClicked();
    void turnTo(QPageLayout::Orientation orientation);

    std::unique_ptr<reports::PagedReport> report_;
    ReportSettings& settings_;
    QPrinter printer_;
    ReportPageView* view_;
    QToolBar* toolBar_;
    QLineEdit* pageNumber_;
    QLabel* pageCount_;
    QComboBox* zoom_;
    QAction* portrait_;
    QAction* landscape_;
};

// Makes the report over the data module's alias, on a session of its own with the tables'
// password the program knows (the windows' session may have been closed meanwhile), and shows
// it in the preview. A cancel while it is made shows nothing; a refused password one message.
void previewReport(reports::ReportKind kind, ReportSettings& settings, QWidget* parent);

}  // namespace shell
