#include "shell/ReportPreview.h"

#include "controls/Application.h"
#include "controls/Dialogs.h"
#include "data/Unit2.h"
#include "engine/dataset/EngineError.h"
#include "reports/PdfFile.h"
#include "reports/ReportPrinter.h"
#include "shell/ReportHeading.h"
#include "shell/ReportProgressDialog.h"

#include <QPaintEngine>
#include <QProgressDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>

namespace shell {

namespace {

// Paints the report on the printer the preview hands over: its own pages for the preview,
// or a real printer or PDF file when the user prints (a cancelled PDF keeps the older
// file). True when all pages were made.
bool paintReport(reports::ReportKind kind, QPrinter& printer, QWidget* parent)
{
    TDataModule2& dm = *DataModule2;
    const QString alias = dm.Database1.databaseName();
    ReportProgressDialog progress(parent);
    try {
        const auto source = reports::makeReport(kind, dm.ses1, alias);
        reports::printOnPrinter(*source, reportHeader(alias), printer, &progress);
        return true;
    } catch (const reports::ReportCancelled&) {
    } catch (const engine::Abort&) {
    } catch (const std::exception&) {
        progress.dialog()->hide();
        controls::Application::instance().reportCurrentException();
    }
    return false;
}

}  // namespace

QString reportTitle(reports::ReportKind kind)
{
    switch (kind) {
    case reports::ReportKind::PriceList:
        return QStringLiteral("Прайс-лист");
    case reports::ReportKind::Stock:
        return QStringLiteral("Остатки на складе");
    case reports::ReportKind::Clients:
        break;
    }
    return QStringLiteral("Клиенты");
}

void previewReport(reports::ReportKind kind, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(reportTitle(kind));
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12),
                                      QPageLayout::Millimeter));
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("ReportPreview"));
    preview.setWindowTitle(reportTitle(kind));
    if (parent && parent->screen()) {
        // Room for the whole tool bar and a page that can be read.
        const QSize screen = parent->screen()->availableSize();
        preview.resize(screen.width() * 4 / 5, screen.height() * 9 / 10);
    }
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
        const bool forPreview = !preview.isVisible() || target->paintEngine()->type() == QPaintEngine::Picture;
        if (!paintReport(kind, *target, preview.isVisible() ? static_cast<QWidget*>(&preview) : parent) && forPreview)
            QTimer::singleShot(0, &preview, &QDialog::reject);
    });
    controls::Application::instance().dialogs().showModal(preview);
}

}  // namespace shell
