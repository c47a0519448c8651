/*
 * Prints the report through a PDF writer into a save file and commits it last, turning a failed
 * open or commit into an EngineError.
 */
#include "reports/PdfFile.h"

#include "engine/dataset/EngineError.h"
#include "reports/ReportPrinter.h"
#include "reports/ReportSource.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>

namespace reports {

int writePdf(ReportSource& source, const ReportHeader& header, const QString& path, ReportProgress* progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw engine::EngineError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    int pages = 0;
    {
        // Kept in its own block so the writer, which writes through the file's address, is gone
        // before commit() closes the file.
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("Lorvak"));
        pdf.setTitle(source.title());
        // Resolution and page layout come before printing, because printReport() measures in the
        // device's units.
        pdf.setResolution(600);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12),
                                      QPageLayout::Millimeter));
        pages = printReport(source, pdf, header, progress);  // on a throw the file is dropped
    }
    if (!file.commit())
        throw engine::EngineError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return pages;
}

}  // namespace reports
