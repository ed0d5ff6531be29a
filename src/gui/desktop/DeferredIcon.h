// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QIcon>
#include <QProxyStyle>

// An icon that is made only when something asks for its pictures. Making some icons costs
// more than all the rest of a window: the window icon comes from the icon theme or our SVG,
// which loads the theme's index and the SVG engine; many desktops never ask for it (they take
// the icon from the desktop file), and the others ask once the window exists.
QIcon deferredIcon(std::function<QIcon()> make);

// The application's style, with the menu bar's overflow button given a deferred icon. Qt makes
// that icon with every menu bar, and reading its PNG loads every image plugin there is; the
// button shows only when the window is too narrow for the menus.
class DeferredIconStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    // Takes the style over, as QProxyStyle does.
    explicit DeferredIconStyle(QStyle *style);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
