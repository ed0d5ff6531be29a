// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/channeltree/TreeIcons.h"

#include <QImageReader>

namespace {

// Indexed by TreeIcons::Image, so the order must be the enum's: Hand is 0 and takes hand.svg,
// MemberMarked is 4 and takes the last entry. Count has no picture.
const char *const Files[] = {":/images/hand.svg", ":/images/speaker-sound.svg",
                             ":/images/member.svg", ":/images/speaker.svg",
                             ":/images/member-marked.svg"};

QIcon twoStateIcon(TreeIcons::Image normal, TreeIcons::Image selected)
{
    QIcon icon;
    // 16 units at ratios 1, 2 and 3 give pixmaps of 16, 32 and 48 pixels.
    for (qreal ratio : {1.0, 2.0, 3.0}) {
        icon.addPixmap(TreeIcons::image(normal, 16, ratio), QIcon::Normal);
        icon.addPixmap(TreeIcons::image(selected, 16, ratio), QIcon::Selected);
    }
    return icon;
}

} // namespace

QPixmap TreeIcons::image(Image index, int size, qreal devicePixelRatio)
{
    const int pixels = qRound(size * devicePixelRatio);
    // Drawn by Qt's SVG image plugin, which is loaded with the first tree icon rather than
    // with the program.
    QImageReader reader(QString::fromLatin1(Files[index]), "svg");
    reader.setScaledSize(QSize(pixels, pixels));
    QPixmap pixmap = QPixmap::fromImage(reader.read());
    // Without the ratio, a pixmap of 32 pixels made for ratio 2 would be laid out 32 units wide
    // instead of 16.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon TreeIcons::channel() const
{
    // Made at the first call and shared by every TreeIcons object.
    static const QIcon icon = twoStateIcon(Speaker, SpeakerSound);
    return icon;
}

QIcon TreeIcons::member() const
{
    static const QIcon icon = twoStateIcon(Member, Hand);
    return icon;
}

QIcon TreeIcons::memberMarked() const
{
    static const QIcon icon = twoStateIcon(MemberMarked, Hand);
    return icon;
}
