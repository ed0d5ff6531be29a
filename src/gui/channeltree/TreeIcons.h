// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The tree's pictures, drawn from our SVGs at every size the screen asks for.
class TreeIcons
{
public:
    enum Image
    {
        Hand,
        SpeakerSound,
        Member,
        Speaker,
        MemberMarked,
        Count
    };

    // Channel nodes: the speaker, with sound while selected.
    QIcon channel() const;
    // Member nodes: the walking figure, the hand while selected.
    QIcon member() const;
    // Watched member nodes: the figure with its mark.
    QIcon memberMarked() const;
    static QPixmap image(Image index, int size, qreal devicePixelRatio = 1.0);
};
