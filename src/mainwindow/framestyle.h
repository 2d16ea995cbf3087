#pragma once
// How the main window draws its frames: an etched border through the middle of the caption, the
// caption a little in from the left edge. The controls of the frames are placed for that border
// (the ALL SET buttons sit on it); styles that draw the border below the caption (Fusion) would run
// it across the controls.

#include <QProxyStyle>

class FrameStyle : public QProxyStyle
{
public:
    // Takes ownership of base, as QProxyStyle does.
    explicit FrameStyle(QStyle* base);

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
};
