#pragma once

#include "reports/ReportPrinter.h"

#include <QPageLayout>
#include <memory>

class QPagedPaintDevice;
class QPainter;

namespace reports {

class ReportProgress;
class ReportSource;

// A report read once and laid out on pages of one page set-up, whose pages are painted one
// at a time when asked: what a preview shows and prints. It keeps the report's lines (packed,
// ReportLines) and, per page, the state of the layout where the page starts, never a painted
// page; the source and its tables can go as soon as it is made. The same lines are laid out
// again on another page set-up without reading the tables.
//
// The layout works at a fixed resolution (`unitsPerInch`); painting scales it to the target.
class PagedReport {
public:
    static constexpr int unitsPerInch = 600;

    // Opens the source, reads it (prepare() and one scan), lets it go (its tables and
    // whatever it sorted in memory) and lays the lines out. Throws what the source throws
    // (EngineError) and ReportCancelled from the progress.
    static std::unique_ptr<PagedReport> make(std::unique_ptr<ReportSource> source, const ReportHeader& header,
                                             const QPageLayout& pageSetup, ReportProgress* progress = nullptr);
    // The same report on pages of another set-up; this one stays as it was. Throws
    // ReportCancelled from the progress.
    std::unique_ptr<PagedReport> laidOutAgain(const QPageLayout& pageSetup, ReportProgress* progress = nullptr) const;

    ~PagedReport();
    PagedReport(const PagedReport&) = delete;
    PagedReport& operator=(const PagedReport&) = delete;

    const QPageLayout& pageSetup() const;
    int pageCount() const;
    QString title() const;

    // Paints page `page` (from 1) with `painter`, whose units are the layout's and whose
    // origin is the paper's top left corner (the margins are added here). The painter's
    // device has the layout's resolution (fonts take their size from it); a scale on the
    // painter makes the page larger or smaller.
    void paintPage(int page, QPainter& painter) const;
    // Paints every page on the device, which has this page set-up and the layout's resolution
    // (a printer, a PDF writer), in one walk over the lines. Returns false when the device
    // cannot be painted on.
    // Throws ReportCancelled from the progress (the pages so far are then on the device).
    bool paintAll(QPagedPaintDevice& device, ReportProgress* progress = nullptr) const;

private:
    struct Content;
    struct Pages;
    PagedReport(std::shared_ptr<const Content> content, const QPageLayout& pageSetup);
    void layOut(ReportProgress* progress, qint64 done, qint64 total);

    std::shared_ptr<const Content> content_;
    std::unique_ptr<Pages> pages_;
};

}  // namespace reports
