#pragma once

#include <QIcon>
#include <QStyle>

namespace controls {

// The application style's standard picture `which`, read from the style only once it is first
// needed (drawn, measured or asked about). The style decodes every size of a picture from its
// images when asked for it, which the windows made at start-up and shown later need not wait for.
QIcon standardIcon(QStyle::StandardPixmap which);

}  // namespace controls
