/*
 * Draws captioned group boxes as an etched rectangle whose top edge is interrupted by the caption.
 * Geometry queries and painting take their rectangles from the same helpers, so both agree on
 * where caption and border lie; whatever CaptionedFrame turns down goes to the base style.
 */
#include <mainwindow/framestyle.h>

#include <QPainter>
#include <QStyleOptionGroupBox>
#include <qdrawutil.h>

namespace {

constexpr int CaptionIndent = 8;
constexpr int CaptionPadding = 2; // either side, so the border stops short of the text

const QStyleOptionGroupBox* CaptionedFrame(QStyle::ComplexControl control, const QStyleOptionComplex* option)
{
    // The cast yields nullptr for an option of another type.
    const auto* frame = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    return control == QStyle::CC_GroupBox && frame && !frame->text.isEmpty() ? frame : nullptr;
}

QRect CaptionRect(const QStyleOptionGroupBox& frame)
{
    // A text 40 pixels wide gives a caption 44 wide.
    const QSize size(frame.fontMetrics.horizontalAdvance(frame.text) + 2 * CaptionPadding,
                     frame.fontMetrics.height());
    // Mirrored for right-to-left layouts: in a frame 200 wide at x 0, that caption starts at 148
    // instead of 8, still 8 pixels from its edge.
    return QStyle::visualRect(frame.direction, frame.rect, QRect(QPoint(CaptionIndent, 0), size));
}

QRect BorderRect(const QStyleOptionGroupBox& frame)
{
    // A caption 17 high has its centre at y 8, so the border's top moves down 8 pixels.
    return frame.rect.adjusted(0, CaptionRect(frame).center().y(), 0, 0);
}

} // namespace

FrameStyle::FrameStyle(QStyle* base)
    : QProxyStyle(base)
{
}

QRect FrameStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                 const QWidget* widget) const
{
    if (const auto* frame = CaptionedFrame(control, option)) {
        if (subControl == SC_GroupBoxLabel)
            return CaptionRect(*frame);
        if (subControl == SC_GroupBoxFrame)
            return BorderRect(*frame);
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

void FrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    const auto* frame = CaptionedFrame(control, option);
    if (!frame) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect caption = CaptionRect(*frame);
    painter->save();
    // Leaves the caption's area out of the painting, which makes the gap without filling any
    // background. The clip must be lifted by restore() before the text is drawn, or the text would
    // be cut away too.
    painter->setClipRegion(QRegion(frame->rect) - caption);
    qDrawShadeRect(painter, BorderRect(*frame), frame->palette, true, 1, 0);
    painter->restore();
    proxy()->drawItemText(painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, frame->palette,
                          frame->state & State_Enabled, frame->text, QPalette::WindowText);
}
