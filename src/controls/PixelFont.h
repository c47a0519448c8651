#pragma once

#include <QFont>
#include <QString>

namespace controls {

// A font of the given family and pixel size. Windows name their fonts by family; where a
// family is not installed, fontconfig substitutes a metric-compatible one and the size holds.
inline QFont pixelFont(const QString& family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace controls
