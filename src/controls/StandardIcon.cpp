#include "StandardIcon.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>

namespace controls {

namespace {

// The style's icon for each picture, asked for once and shared by every button showing it.
const QIcon& styleIcon(QStyle::StandardPixmap which)
{
    static QHash<int, QIcon> icons;
    auto found = icons.find(which);
    if (found == icons.end())
        found = icons.insert(which, QApplication::style()->standardIcon(which));
    return *found;
}

// Passes everything to the style's icon, asking for it on first use.
class StandardIconEngine final : public QIconEngine {
public:
    explicit StandardIconEngine(QStyle::StandardPixmap which) : which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    // Sizes here are in device pixels: the icon's pixmap at a ratio of 1 is the same request.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    // As Qt's own engines made of image files: the scale only asks for the device-pixel size.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return pixmap(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("StandardIconEngine"); }
    QIconEngine* clone() const override { return new StandardIconEngine(which_); }

private:
    const QIcon& icon() const { return styleIcon(which_); }

    QStyle::StandardPixmap which_;
};

}  // namespace

QIcon standardIcon(QStyle::StandardPixmap which)
{
    return QIcon(new StandardIconEngine(which));
}

}  // namespace controls
