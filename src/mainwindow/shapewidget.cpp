/*
 * Paints an antialiased ellipse that fills the widget and is redrawn whenever its colour is set.
 */
#include <mainwindow/shapewidget.h>

#include <QPainter>

ShapeWidget::ShapeWidget(QWidget* parent)
    : QWidget(parent)
{
}

void ShapeWidget::setFillColor(const QColor& colour)
{
    m_fill = colour;
    update();
}

void ShapeWidget::setFillColorNumber(quint32 bbggrr)
{
    // 0x00FF8000 gives red 0, green 128, blue 255; the top byte is ignored.
    setFillColor(QColor(int(bbggrr & 0xFFU), int((bbggrr >> 8) & 0xFFU), int((bbggrr >> 16) & 0xFFU)));
}

void ShapeWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Window), 1));
    painter.setBrush(m_fill);
    // The half-pixel inset keeps the one-pixel border inside the widget.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
