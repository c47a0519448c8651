#include "reports/PdfFile.h"

#include "engine/dataset/EngineError.h"
#include "reports/PagedReport.h"
#include "reports/ReportPrinter.h"
#include "reports/ReportSource.h"

#include <QPageLayout>
#include <QPdfWriter>
#include <QSaveFile>

namespace reports {

int writePdf(ReportSource& source, const ReportHeader& header, const QString& path, ReportProgress* progress,
             const QPageLayout& pageSetup)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw engine::EngineError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    int pages = 0;
    {
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("Lorvak"));
        pdf.setTitle(source.title());
        pdf.setResolution(600);
        pdf.setPageLayout(pageSetup);
        pages = printReport(source, pdf, header, progress);  // on a throw the file is dropped
    }
    if (!file.commit())
        throw engine::EngineError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return pages;
}

int writePdf(const PagedReport& report, const QString& path, ReportProgress* progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw engine::EngineError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    {
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("Lorvak"));
        pdf.setTitle(report.title());
        pdf.setResolution(PagedReport::unitsPerInch);
        pdf.setPageLayout(report.pageSetup());
        if (!report.paintAll(pdf, progress))  // on a throw the file is dropped
            throw engine::EngineError(QStringLiteral("Cannot write %1: cannot start printing").arg(path));
    }
    if (!file.commit())
        throw engine::EngineError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return report.pageCount();
}

}  // namespace reports
