#include <mainwindow/frmmain.h>

#include <windowkit/openprogress.h>
#include "ui_frmmain.h"

#include <scan/cautocomm.h>
#include <scan/ccomm.h>

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <functional>

// The port list follows the ports while the port is closed: opening its drop-down reads them again. An
// open that waits (a device server's port, by the button or in a scan) lets the window's events run and,
// after a moment, shows that it works and can be cancelled.

namespace {

// Calls a function just before a drop-down list opens. QComboBox announces nothing before it opens its
// list, so the watcher looks at the events that open it: a left press (or double click) on the list, F4,
// Alt+Down or Alt+Up, and Space on a list that cannot be edited.
class DropDownWatch : public QObject
{
public:
    DropDownWatch(QComboBox* list, std::function<void()> beforeOpen)
        : QObject(list)
        , m_List(list)
        , m_BeforeOpen(std::move(beforeOpen))
    {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (!m_List->view()->isVisible() && Opens(*event))
            m_BeforeOpen();
        return false;
    }

private:
    bool Opens(const QEvent& event) const
    {
        switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton;
        case QEvent::KeyPress:
            return OpensByKey(static_cast<const QKeyEvent&>(event));
        default:
            return false;
        }
    }

    bool OpensByKey(const QKeyEvent& key) const
    {
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
        switch (key.key()) {
        case Qt::Key_F4:
            return modifiers == Qt::NoModifier;
        case Qt::Key_Down:
        case Qt::Key_Up:
            return modifiers.testFlag(Qt::AltModifier);
        case Qt::Key_Space:
            return !m_List->isEditable();
        default:
            return false;
        }
    }

    QComboBox* m_List;
    std::function<void()> m_BeforeOpen;
};

} // namespace

void frmMain::SetupPortRefresh()
{
    new DropDownWatch(ui->ComboPort, [this] { RefreshPortList(); });
}

// The selection stays on the device file it named; a device that is gone leaves no entry selected.
void frmMain::RefreshPortList()
{
    if (!oComm || oComm->PortOpen() || (oAC && oAC->IsScanning()))
        return;
    QComboBox* list = ui->ComboPort;
    const QString device = list->currentIndex() >= 0 ? list->currentData(Qt::ToolTipRole).toString() : QString();

    oComm->RefreshPorts();
    std::vector<std::int32_t> ports;
    const std::int32_t count = oComm->GetComPortList(ports);
    FillPortList(ports, count);
    list->setCurrentIndex(device.isEmpty() ? -1 : list->findData(device, Qt::ToolTipRole));
}

void frmMain::SetupOpenProgress()
{
    m_OpenProgress = new OpenProgress(this);
    cComm::OpenWait wait;
    wait.waiting = [this](std::uint32_t elapsedMs) {
        const std::int32_t port = oComm->PortNo();
        return m_OpenProgress->Waiting(QStringLiteral("COM%1 (%2)").arg(port).arg(QString::fromStdString(oComm->DeviceName(port))),
                                       elapsedMs);
    };
    wait.ended = [this] { OpenEnded(); };
    oComm->SetOpenWait(std::move(wait));
}

void frmMain::OpenEnded()
{
    m_OpenProgress->Ended();
    if (m_CloseWhenOpenEnds) {
        m_CloseWhenOpenEnds = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}
