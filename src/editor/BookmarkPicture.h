#pragma once

#include <QPixmap>

// The 100 × 100 picture that shows a category bookmark is set: a ribbon on a transparent ground.
QPixmap bookmarkPicture();
