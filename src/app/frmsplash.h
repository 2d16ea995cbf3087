#pragma once
// The splash window: the product picture, the product line and the maker's web address. Its timer
// brings up the main window after 1.5 s and closes the splash after 2 s.

#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui {
class frmSplash;
}
class QTimer;

class frmSplash : public QWidget
{
    Q_OBJECT

public:
    explicit frmSplash(QWidget* parent = nullptr);
    ~frmSplash() override;

public slots:
    // One tick of the splash sequence (every 100 ms while Timer1 runs).
    void Timer1_Timer();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A click as the platform makes one: the left button pressed over a control and released over it.
    class LeftClick
    {
    public:
        // Follows a mouse event of `control`; true for the release that completes a click.
        bool Completes(const QWidget& control, const QEvent& event);

    private:
        bool m_Pressed = false;
    };

    void Form_Load();
    void Form_Activate();
    void Form_Click();
    void labURL_Click();
    void labURL_MouseMove();
    void Frame1_MouseMove();
    void PlaceInScreenCentre();
    void FitLabURLToText();

    std::unique_ptr<Ui::frmSplash> ui;
    QTimer* Timer1 = nullptr;
    QPixmap m_Picture;
    std::int32_t SplashTicks = 0;
    LeftClick m_PictureClick;
    LeftClick m_LinkClick;
};
