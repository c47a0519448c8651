/*
 * Builds page layouts with one shared set of margins, either for A4 portrait or for a paper size
 * looked up by name among Qt's standard sizes.
 */
#include "reports/PageSetup.h"

#include <QPageSize>

namespace reports {

namespace {

const QMarginsF margins(15, 12, 15, 12);  // millimetres

}  // namespace

QPageLayout defaultPageSetup()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, margins, QPageLayout::Millimeter);
}

std::optional<QPageLayout> pageSetupFor(const QString& paperName, bool landscape)
{
    for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
        const auto size = QPageSize::PageSizeId(id);
        // Custom stands for no fixed size, so it must not match a name.
        if (size == QPageSize::Custom)
            continue;
        // Either Qt's key or its display name may match, so "a4" finds A4.
        if (QPageSize::key(size).compare(paperName, Qt::CaseInsensitive) == 0 ||
            QPageSize::name(size).compare(paperName, Qt::CaseInsensitive) == 0) {
            return QPageLayout(QPageSize(size), landscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins,
                               QPageLayout::Millimeter);
        }
    }
    return std::nullopt;
}

}  // namespace reports
