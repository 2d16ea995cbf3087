#include <app/frmsplash.h>

#include <app/modopenfile.h>
#include <windowkit/product.h>
#include <app/splashpicture.h>
#include <app/startup.h>
#include "ui_frmsplash.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int TickInterval = 100;
constexpr std::int32_t TickShowMainWindow = 15;
constexpr std::int32_t TickClose = 20;

const QColor LinkHoverColour(0, 0, 255);
const QColor LinkIdleColour(0, 0, 0);

} // namespace

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::frmSplash>())
{
    ui->setupUi(this);
    // A tool window has no task-bar button and, unlike a splash-screen window, window managers
    // let it become active, which is what starts the timer.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Tool windows do not keep the program running by default; this one does while it is open.
    setAttribute(Qt::WA_QuitOnClose, true);
    setAttribute(Qt::WA_DeleteOnClose, true);

    // The strip keeps its mouse events: a click on it or its labels is not a click on the picture,
    // and a move over the web address does not count as a move over the strip.
    ui->Frame1->setAttribute(Qt::WA_NoMousePropagation, true);
    ui->Frame1->installEventFilter(this);
    ui->labURL->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TickInterval);
    // Ticks 15 and 20 stand for 1.5 s and 2 s: a coarse timer may drift by 5 % on each tick.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);

    m_Picture = QPixmap::fromImage(SplashPicture::Draw());
    PlaceInScreenCentre();
    Form_Load();
}

frmSplash::~frmSplash() = default;

void frmSplash::Form_Load()
{
    ui->Label1->setText(tr("KT540 多主机数据缓存交换器 调试软件 Velmora") + QLatin1Char(' ') + QStringLiteral("V1.0"));
    ui->labURL->setText(QString::fromUtf8(Product::MakerWebAddress));
    FitLabURLToText();
}

void frmSplash::Form_Activate()
{
    // Switching on a running timer leaves its interval running, as an enabled timer stays enabled.
    if (!Module1::SplashTimerOn)
        Timer1->stop();
    else if (!Timer1->isActive())
        Timer1->start();
}

void frmSplash::Timer1_Timer()
{
    ++SplashTicks;
    if (SplashTicks == TickShowMainWindow) {
        Module1::SplashTimerOn = false;
        // Built after this tick, not inside it: a message box of the main window's load ("未发现串口!")
        // would hold this tick, and with it the timer, until the operator answers it.
        QMetaObject::invokeMethod(qApp, &Module1::ShowMainWindow, Qt::QueuedConnection);
        return;
    }
    if (SplashTicks == TickClose) {
        Timer1->stop();
        SplashTicks = 0;
        close();
    }
}

void frmSplash::Form_Click()
{
    Timer1->stop();
    close();
}

void frmSplash::labURL_Click()
{
    ModOpenFile::ShellOpenFile(ui->labURL->text(), QString(), ModOpenFile::SW_SHOWNOACTIVATE);
}

void frmSplash::labURL_MouseMove()
{
    QPalette palette = ui->labURL->palette();
    palette.setColor(QPalette::WindowText, LinkHoverColour);
    ui->labURL->setPalette(palette);
}

void frmSplash::Frame1_MouseMove()
{
    QPalette palette = ui->labURL->palette();
    palette.setColor(QPalette::WindowText, LinkIdleColour);
    ui->labURL->setPalette(palette);
}

bool frmSplash::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(event);
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    struct Route
    {
        QObject* source;
        QEvent::Type type;
        void (frmSplash::*handler)();
    };
    const Route routes[] = {
        {ui->labURL, QEvent::MouseMove, &frmSplash::labURL_MouseMove},
        {ui->Frame1, QEvent::MouseMove, &frmSplash::Frame1_MouseMove},
    };
    if (watched == ui->labURL && m_LinkClick.Completes(*ui->labURL, *event)) {
        labURL_Click();
        return true;
    }
    for (const Route& route : routes) {
        if (route.source == watched && route.type == event->type()) {
            (this->*route.handler)();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Presses and releases on the strip stop there, so the button events that arrive here began on the
// picture area; the click is complete when the button goes up over the picture again.
void frmSplash::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    m_PictureClick.Completes(*this, *event);
}

void frmSplash::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_PictureClick.Completes(*this, *event) && !ui->Frame1->geometry().contains(event->position().toPoint()))
        Form_Click();
}

bool frmSplash::LeftClick::Completes(const QWidget& control, const QEvent& event)
{
    const QEvent::Type type = event.type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return false;
    const auto& mouse = static_cast<const QMouseEvent&>(event);
    if (mouse.button() != Qt::LeftButton)
        return false;
    if (type != QEvent::MouseButtonRelease) {
        m_Pressed = true;
        return false;
    }
    const bool completes = m_Pressed && control.rect().contains(mouse.position().toPoint());
    m_Pressed = false;
    return completes;
}

void frmSplash::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_Picture);
}

void frmSplash::PlaceInScreenCentre()
{
    const QScreen* screen = this->screen();
    if (screen == nullptr)
        return;
    QRect frame = geometry();
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
}

void frmSplash::FitLabURLToText()
{
    // The label fits its text and keeps its right edge, so the address stays right-aligned.
    QLabel* label = ui->labURL;
    const QSize text = label->fontMetrics().size(Qt::TextSingleLine, label->text());
    QRect area = label->geometry();
    area.setLeft(area.right() - text.width() + 1);
    area.setHeight(text.height());
    label->setGeometry(area);
}
