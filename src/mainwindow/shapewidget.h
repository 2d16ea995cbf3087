#pragma once
// An oval drawn solid in one fill colour, its border in the window's background colour: the
// window's status lamp.

#include <QColor>
#include <QWidget>

class ShapeWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor)

public:
    explicit ShapeWidget(QWidget* parent = nullptr);

    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor& colour);
    // Colour numbers arrive as 0x00BBGGRR: red in the lowest byte.
    void setFillColorNumber(quint32 bbggrr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill{64, 64, 64};
};
