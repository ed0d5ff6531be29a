/*
 * Renders SVG resources into pixmaps at a given size and pixel ratio, and builds the two-state
 * tree icons from them. Each icon is built at its first request and shared by later calls.
 */
#include "app/ImageList.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {

// Indexed directly by the Image value, so the order must match that enumeration.
const char *const Files[] = {":/images/hand.svg", ":/images/speaker-sound.svg",
                             ":/images/member.svg", ":/images/speaker.svg",
                             ":/images/member-marked.svg"};

QIcon twoStateIcon(ImageList1::Image normal, ImageList1::Image selected)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0, 3.0}) {
        icon.addPixmap(ImageList1::image(normal, 16, ratio), QIcon::Normal);
        icon.addPixmap(ImageList1::image(selected, 16, ratio), QIcon::Selected);
    }
    return icon;
}

} // namespace

QPixmap ImageList1::image(Image index, int size, qreal devicePixelRatio)
{
    // Size 16 at ratio 2.0 gives 32 device pixels, which the ratio set at the end makes count as
    // 16 again.
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QString::fromLatin1(Files[index]));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon ImageList1::channel() const
{
    static const QIcon icon = twoStateIcon(Speaker, SpeakerSound);
    return icon;
}

QIcon ImageList1::member() const
{
    static const QIcon icon = twoStateIcon(Member, Hand);
    return icon;
}

QIcon ImageList1::memberMarked() const
{
    static const QIcon icon = twoStateIcon(MemberMarked, Hand);
    return icon;
}
