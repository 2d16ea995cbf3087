/*
 * Paints the splash picture into an image, layer by layer from back to front, with fixed pixel
 * coordinates on the Width by Height canvas. Draw passes one painter through the helpers, and pen,
 * brush and font stay set between them, so a helper sets what it needs before drawing. The device
 * is laid out from Front and Panel, while heading, feature pills and bottom edge have places of
 * their own. Text needs a running GUI application, and a translator has to be installed before
 * Draw for its texts to appear.
 */
#include <app/splashpicture.h>

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>

namespace SplashPicture {
namespace {

const QColor Accent(47, 155, 255);
const QColor SlaveAccent(255, 154, 46);
const QColor PanelText(159, 179, 200);

// One status lamp; the name is drawn untranslated through fromLatin1, so it has to stay within
// Latin-1.
struct Lamp
{
    const char* name;
    QColor colour;
    bool lit;
};

// One connector column. The slave flag selects the orange text and the frame; txLit lights the
// left, green LED and rxLit the right, amber one.
struct Port
{
    const char* name;
    const char* caption; // a source text, see Translated
    bool slave;
    bool txLit;
    bool rxLit;
};

// Drawn from top to bottom in this order, 34 pixels apart.
const std::array<Lamp, 3> Lamps = {{
    {"POWER", QColor(64, 220, 120), true},
    {"RUN", QColor(255, 190, 60), true},
    {"SET", QColor(255, 80, 70), false},
}};

// The slave port has to stay first, since drawPorts puts its dashed divider after the first column
// whatever the flags say. The captions are only marked for translation here; drawPort looks them
// up while drawing, because this table is filled before a translator can be installed.
const std::array<Port, 6> Ports = {{
    {"SLAVE", QT_TRANSLATE_NOOP("SplashPicture", "从机口"), true, true, true},
    {"MASTER 1", QT_TRANSLATE_NOOP("SplashPicture", "主口1"), false, true, true},
    {"MASTER 2", QT_TRANSLATE_NOOP("SplashPicture", "主口2"), false, false, true},
    {"MASTER 3", QT_TRANSLATE_NOOP("SplashPicture", "主口3"), false, true, false},
    {"MASTER 4", QT_TRANSLATE_NOOP("SplashPicture", "主口4"), false, false, false},
    {"MASTER 5", QT_TRANSLATE_NOOP("SplashPicture", "主口5"), false, true, true},
}};

// Each entry becomes one pill. "Modbus RTU" is not marked for translation; the lookup returns a
// text unchanged when it finds no translation.
const std::array<const char*, 3> Features = {QT_TRANSLATE_NOOP("SplashPicture", "1 × 从机口 SLAVE"),
                                              QT_TRANSLATE_NOOP("SplashPicture", "5 × 主口 MASTER"), "Modbus RTU"};

// The picture's words in the operator's language.
QString Translated(const char* sourceText)
{
    // The context has to equal the one in the QT_TRANSLATE_NOOP marks, otherwise the lookup misses
    // and the source text is shown.
    return QCoreApplication::translate("SplashPicture", sourceText);
}

// The device's front face; its top and right faces recede by Depth.
const QRectF Front(50, 300, 690, 196);
// The negative y points upwards: Front spans x 50 to 740 and y 300 to 496, so the receding faces
// reach x 762 and y 282.
const QPointF Depth(22, -18);
// The dark panel, 14 pixels inside Front: x 64 to 726, y 314 to 482. It is computed from Front and
// so has to be defined after it.
const QRectF Panel = Front.adjusted(14, 14, -14, -14);

// The families are tried in order, so Chinese text finds a suitable face on different systems. A
// letter spacing of 0 leaves the font's own spacing alone; other values are extra pixels between
// characters.
QFont pictureFont(int pixelSize, QFont::Weight weight = QFont::Normal, qreal letterSpacing = 0)
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                      QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("sans-serif")});
    // Pixels rather than points, so that text keeps its proportion to the fixed coordinates
    // whatever the screen's resolution.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void drawText(QPainter& p, const QRectF& box, int flags, const QString& text, const QFont& font,
              const QColor& colour)
{
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, flags, text);
}

void drawBackground(QPainter& p)
{
    // Both colours are opaque and the fill covers the whole canvas, which matters because the
    // image starts with undefined pixels.
    QLinearGradient sky(0, 0, Width, Height);
    sky.setColorAt(0, QColor(9, 28, 54));
    sky.setColorAt(1, QColor(18, 56, 96));
    p.fillRect(QRect(0, 0, Width, Height), sky);

    p.setPen(QColor(255, 255, 255, 10));
    for (int x = 0; x < Width; x += 40)
        p.drawLine(x, 0, x, Height);
    // With a height of 641 the last line falls on y 640, the bottom row.
    for (int y = 0; y < Height; y += 40)
        p.drawLine(0, y, Width, y);

    // Beyond its radius the gradient continues its last colour, here fully transparent, so filling
    // the whole canvas leaves the corners as they were.
    QRadialGradient glow(QPointF(400, 400), 400);
    glow.setColorAt(0, QColor(64, 156, 255, 70));
    glow.setColorAt(1, QColor(64, 156, 255, 0));
    p.fillRect(QRect(0, 0, Width, Height), glow);
}

void drawLogo(QPainter& p, const QRectF& box)
{
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, Accent.lighter(130));
    fill.setColorAt(1, Accent.darker(140));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 7, 7);

    // The strokes run 8 pixels inside the box: for the heading's box from (48, 42) down to (56,
    // 58) and up to (64, 42).
    QPainterPath v;
    v.moveTo(box.left() + 8, box.top() + 8);
    v.lineTo(box.center().x(), box.bottom() - 8);
    v.lineTo(box.right() - 8, box.top() + 8);
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the path would be closed and filled with the gradient brush, giving a triangle
    // instead of two strokes.
    p.setBrush(Qt::NoBrush);
    p.drawPath(v);
}

void drawHeading(QPainter& p)
{
    // The logo box and the two text boxes beside it share the centre line y 50.
    drawLogo(p, QRectF(40, 34, 32, 32));
    drawText(p, QRectF(82, 30, 300, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velmora"),
             pictureFont(22, QFont::Bold, 1), Qt::white);
    drawText(p, QRectF(460, 30, 300, 40), Qt::AlignRight | Qt::AlignVCenter, Translated(QT_TRANSLATE_NOOP("SplashPicture", "调试软件  V1.0")),
             pictureFont(15), QColor(169, 196, 228));

    drawText(p, QRectF(38, 92, 724, 60), Qt::AlignLeft | Qt::AlignVCenter,
             Translated(QT_TRANSLATE_NOOP("SplashPicture", "KT540 多主机数据缓存交换器")), pictureFont(40, QFont::Bold),
             Qt::white);
    drawText(p, QRectF(40, 154, 724, 28), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("MULTI-MASTER DATA BUFFER SWITCH"), pictureFont(15, QFont::Normal, 3),
             QColor(127, 167, 214));
    p.fillRect(QRectF(40, 194, 64, 4), Accent);
}

void drawBody(QPainter& p)
{
    // The floor shadow: a unit radial gradient stretched into a flat ellipse.
    p.save();
    // The origin moves to (405, 510), and the unit circle becomes an ellipse from x 15 to 795 and
    // y 484 to 536. The device is painted afterwards and hides the part behind it.
    p.translate(Front.center().x() + 10, Front.bottom() + 14);
    p.scale(390, 26);
    p.setPen(Qt::NoPen);
    QRadialGradient unit(QPointF(0, 0), 1);
    unit.setColorAt(0, QColor(0, 0, 0, 140));
    unit.setColorAt(1, QColor(0, 0, 0, 0));
    p.setBrush(unit);
    p.drawEllipse(QPointF(0, 0), 1, 1);
    // Ends the stretched coordinates; everything below is again in canvas pixels.
    p.restore();

    const QPolygonF top({Front.topLeft(), Front.topRight(), Front.topRight() + Depth, Front.topLeft() + Depth});
    // Depth.y() is negative, so the gradient runs from the far edge at y 282 down to the near edge
    // at y 300.
    QLinearGradient topFill(0, Front.top() + Depth.y(), 0, Front.top());
    topFill.setColorAt(0, QColor(244, 247, 250));
    topFill.setColorAt(1, QColor(214, 221, 229));
    // This outline pen also serves the side and front faces; it changes only for the panel.
    p.setPen(QPen(QColor(91, 102, 115), 1));
    p.setBrush(topFill);
    p.drawPolygon(top);

    const QPolygonF side(
        {Front.topRight(), Front.topRight() + Depth, Front.bottomRight() + Depth, Front.bottomRight()});
    QLinearGradient sideFill(0, Front.top(), 0, Front.bottom());
    sideFill.setColorAt(0, QColor(141, 153, 168));
    sideFill.setColorAt(1, QColor(100, 112, 126));
    p.setBrush(sideFill);
    p.drawPolygon(side);

    QLinearGradient frontFill(0, Front.top(), 0, Front.bottom());
    frontFill.setColorAt(0, QColor(238, 242, 246));
    frontFill.setColorAt(1, QColor(196, 205, 215));
    p.setBrush(frontFill);
    p.drawRect(Front);

    QLinearGradient panelFill(0, Panel.top(), 0, Panel.bottom());
    panelFill.setColorAt(0, QColor(33, 44, 57));
    panelFill.setColorAt(1, QColor(17, 24, 33));
    p.setPen(QPen(QColor(10, 14, 20), 1));
    p.setBrush(panelFill);
    p.drawRoundedRect(Panel, 6, 6);
}

void drawPanelHeader(QPainter& p)
{
    // One box, y 318 to 340, holds both texts, one aligned left and one right. The rule below them
    // lies at y 344.
    const QRectF header(Panel.left() + 14, Panel.top() + 4, Panel.width() - 28, 22);
    drawText(p, header, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velmora"), pictureFont(12, QFont::Bold, 1),
             PanelText);
    drawText(p, header, Qt::AlignRight | Qt::AlignVCenter, Translated(QT_TRANSLATE_NOOP("SplashPicture", "KT540  多主机数据缓存交换器")),
             pictureFont(12), PanelText);
    p.setPen(QColor(44, 58, 73));
    p.drawLine(QPointF(Panel.left() + 10, Panel.top() + 30), QPointF(Panel.right() - 10, Panel.top() + 30));
}

void drawLed(QPainter& p, const QPointF& centre, qreal radius, const QColor& colour, bool lit)
{
    // The halo comes first so that the LED's body covers its centre. It reaches 3.2 times the
    // radius: 16 pixels for a lamp of radius 5.
    if (lit) {
        QRadialGradient halo(centre, radius * 3.2);
        QColor glow = colour;
        glow.setAlpha(110);
        halo.setColorAt(0, glow);
        // The first stop already holds its own copy of the colour, so the variable can be reused
        // for the transparent rim.
        glow.setAlpha(0);
        halo.setColorAt(1, glow);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(centre, radius * 3.2, radius * 3.2);
    }
    // The gradient's centre sits up and to the left of the LED's, which places the highlight there
    // and makes the body look round.
    QRadialGradient body(centre - QPointF(radius / 3, radius / 3), radius * 1.4);
    body.setColorAt(0, lit ? colour.lighter(160) : QColor(90, 96, 104));
    body.setColorAt(1, lit ? colour : QColor(46, 50, 56));
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.setBrush(body);
    p.drawEllipse(centre, radius, radius);
}

// The x of the line between lamps and ports, in canvas pixels and not relative to Panel. drawPorts
// starts its area 10 pixels to the right of it.
constexpr qreal LampColumnRight = 172;

void drawLamps(QPainter& p)
{
    // The lamps land at y 370, 404 and 438. A fourth would be at 472, only 10 pixels above the
    // panel's lower edge.
    qreal y = Panel.top() + 56;
    for (const Lamp& lamp : Lamps) {
        drawLed(p, QPointF(Panel.left() + 22, y), 5, lamp.colour, lamp.lit);
        drawText(p, QRectF(Panel.left() + 36, y - 10, 70, 20), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::fromLatin1(lamp.name), pictureFont(11, QFont::DemiBold, 1), PanelText);
        y += 34;
    }
    p.setPen(QColor(44, 58, 73));
    p.drawLine(QPointF(LampColumnRight, Panel.top() + 40), QPointF(LampColumnRight, Panel.bottom() - 10));
}

void drawTerminalBlock(QPainter& p, const QRectF& block)
{
    QLinearGradient fill(0, block.top(), 0, block.bottom());
    fill.setColorAt(0, QColor(56, 161, 105));
    fill.setColorAt(1, QColor(30, 110, 70));
    p.setPen(QPen(QColor(12, 50, 30), 1));
    p.setBrush(fill);
    p.drawRoundedRect(block, 3, 3);

    constexpr int Ways = 4;
    // For the 68 pixel block of drawPort the pitch is 17, with centres 8.5, 25.5, 42.5 and 59.5
    // from its left edge. The openings are 10 wide and the screws 11, so neighbours do not touch.
    const qreal pitch = block.width() / Ways;
    for (int i = 0; i < Ways; ++i) {
        const qreal cx = block.left() + pitch * (i + 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(10, 40, 24));
        p.drawRect(QRectF(cx - 5, block.top() + 5, 10, 9));

        const QPointF screw(cx, block.bottom() - 11);
        QRadialGradient metal(screw - QPointF(2, 2), 7);
        metal.setColorAt(0, QColor(240, 243, 246));
        metal.setColorAt(1, QColor(140, 148, 158));
        p.setPen(QPen(QColor(40, 48, 56), 1));
        p.setBrush(metal);
        p.drawEllipse(screw, 5.5, 5.5);
        p.setPen(QPen(QColor(60, 68, 78), 1.4));
        p.drawLine(screw + QPointF(-3.5, 3.5), screw + QPointF(3.5, -3.5));
    }
}

void drawPort(QPainter& p, const Port& port, const QRectF& column)
{
    const QColor nameColour = port.slave ? SlaveAccent : QColor(214, 226, 240);
    if (port.slave) {
        QColor frame = SlaveAccent;
        frame.setAlpha(150);
        p.setPen(QPen(frame, 1.2));
        p.setBrush(QColor(255, 154, 46, 18));
        // Two pixels narrower on each side than the column, which keeps the frame off the dashed
        // divider.
        p.drawRoundedRect(column.adjusted(2, 0, -2, 0), 5, 5);
    }
    drawText(p, QRectF(column.left(), column.top() + 4, column.width(), 18), Qt::AlignCenter,
             QString::fromLatin1(port.name), pictureFont(11, QFont::Bold, 0.5), nameColour);
    // Name, terminal block, caption and LEDs are stacked by fixed offsets from the column's top,
    // except the LEDs, which hang from its bottom. In a 124 pixel column they sit 112 below the
    // top, clear of the caption ending at 90.
    drawTerminalBlock(p, QRectF(column.center().x() - 34, column.top() + 26, 68, 40));
    drawText(p, QRectF(column.left(), column.top() + 70, column.width(), 20), Qt::AlignCenter,
             Translated(port.caption), pictureFont(13, QFont::Medium), nameColour);

    const qreal ledY = column.bottom() - 12;
    // The halos reach about 8.3 pixels, so with centres 20 apart they do not overlap.
    drawLed(p, QPointF(column.center().x() - 10, ledY), 2.6, QColor(64, 220, 120), port.txLit);
    drawLed(p, QPointF(column.center().x() + 10, ledY), 2.6, QColor(255, 190, 60), port.rxLit);
}

void drawPorts(QPainter& p)
{
    // The area spans x 182 to 716 and y 352 to 476, that is 534 by 124 pixels.
    const QRectF area(LampColumnRight + 10, Panel.top() + 38, Panel.right() - 10 - (LampColumnRight + 10),
                      Panel.height() - 44);
    // Six ports give 89 pixels each, room for the 68 pixel terminal block. More ports narrow the
    // columns but not the block.
    const qreal columnWidth = area.width() / static_cast<qreal>(Ports.size());
    for (std::size_t i = 0; i < Ports.size(); ++i) {
        const QRectF column(area.left() + columnWidth * static_cast<qreal>(i), area.top(), columnWidth,
                            area.height());
        drawPort(p, Ports[i], column);
    }
    // The slave port is set apart from the masters it serves.
    p.setPen(QPen(QColor(44, 58, 73), 1, Qt::DashLine));
    // The right edge of the first column, x 271.
    const qreal divider = area.left() + columnWidth;
    p.drawLine(QPointF(divider, area.top() + 4), QPointF(divider, area.bottom() - 4));
}

void drawFeatures(QPainter& p)
{
    // The same font measures and draws the texts; a different one would leave the pills too wide
    // or too narrow.
    const QFont font = pictureFont(14);
    const QFontMetricsF metrics(font);
    constexpr qreal Padding = 18;
    constexpr qreal Gap = 16;
    constexpr qreal PillHeight = 32;

    // Starts at minus one gap because the loop adds a gap for every pill, though gaps only lie
    // between them. Texts 100, 120 and 80 wide give pills of 136, 156 and 116 and a total of 440,
    // so the row starts at x 180.
    qreal total = -Gap;
    for (const char* feature : Features)
        total += metrics.horizontalAdvance(Translated(feature)) + 2 * Padding + Gap;

    qreal x = (Width - total) / 2;
    const qreal y = 560;
    for (const char* feature : Features) {
        // Has to be the text measured above, since translations differ in width and the row would
        // no longer be centred.
        const QString text = Translated(feature);
        const QRectF pill(x, y, metrics.horizontalAdvance(text) + 2 * Padding, PillHeight);
        QColor border = Accent;
        border.setAlpha(150);
        p.setPen(QPen(border, 1.2));
        p.setBrush(QColor(255, 255, 255, 14));
        // A corner radius of half the height makes the ends semicircles.
        p.drawRoundedRect(pill, PillHeight / 2, PillHeight / 2);
        drawText(p, pill, Qt::AlignCenter, text, font, QColor(214, 230, 247));
        x = pill.right() + Gap;
    }
}

void drawBottomEdge(QPainter& p)
{
    QLinearGradient line(0, 0, Width, 0);
    line.setColorAt(0, QColor(47, 155, 255, 0));
    line.setColorAt(0.5, Accent);
    line.setColorAt(1, QColor(47, 155, 255, 0));
    // The lowest three rows, y 638 to 640, fading out towards both sides.
    p.fillRect(QRectF(0, Height - 3, Width, 3), line);
}

} // namespace

QImage Draw()
{
    QImage image(Width, Height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The background has to come first, as it would cover anything drawn before it.
    drawBackground(p);
    drawHeading(p);
    // The body goes before header, lamps and ports, which are drawn on its panel.
    drawBody(p);
    drawPanelHeader(p);
    drawLamps(p);
    drawPorts(p);
    drawFeatures(p);
    drawBottomEdge(p);
    return image;
}

} // namespace SplashPicture
