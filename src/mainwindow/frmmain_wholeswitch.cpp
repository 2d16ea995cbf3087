#include <mainwindow/frmmain.h>

#include <wholeswitch/wholeswitch.h>
#include "ui_frmmain.h"

#include <windowkit/windowtext.h>
#include <protocol/replydecoder.h>
#include <scan/cautocomm.h>
#include <scan/ccomm.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

// The "整机配置" window: opened from the context menus of the window and of the monitor, and by F9; the
// port is lent to it for each piece of its work.

void frmMain::SetupWholeSwitch()
{
    actWholeSwitch = new QAction(tr("整机配置…"), this);
    actWholeSwitch->setObjectName(QStringLiteral("actWholeSwitch"));
    // F9: a key no standard shortcut of the platforms or of the text boxes uses, so it works wherever the
    // focus is in the window and takes nothing from the operator's typing.
    actWholeSwitch->setShortcut(QKeySequence(Qt::Key_F9));
    actWholeSwitch->setShortcutContext(Qt::WindowShortcut);
    addAction(actWholeSwitch);
    connect(actWholeSwitch, &QAction::triggered, this, [this] { ShowWholeSwitch(); });
    ui->txtMonitor->addOwnerAction(actWholeSwitch);
}

frmWholeSwitch* frmMain::ShowWholeSwitch()
{
    if (!m_WholeSwitch) {
        m_WholeSwitch = std::make_unique<frmWholeSwitch>(*this, m_Library, m_Ticks);
        m_WholeSwitch->SetWorkLog({[this](bool sent, const Module1::ByteArray& frame) { LogFrame(sent, frame); },
                                   [this](const QString& text) { LogNote(text); }});
        m_WholeSwitch->setWindowIcon(windowIcon());
    }
    m_WholeSwitch->show();
    m_WholeSwitch->raise();
    m_WholeSwitch->activateWindow();
    return m_WholeSwitch.get();
}

// The window's background and its frames (which pass the request on to it).
void frmMain::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu;
    menu.addAction(actWholeSwitch);
    menu.addAction(actSite);
    menu.exec(event->globalPos());
}

PortHolder::Port frmMain::LendPort()
{
    if (m_Unloaded || !oComm || !oComm->PortOpen())
        return {0, {}, tr("串口未打开: 请先在主窗口选择并打开串口")};
    if (oAC && oAC->IsScanning())
        return {0, {}, tr("正在自动查找, 请等查找结束后再试")};
    // The reply timer may still hand over a reply that came before: it reads the connection's buffer,
    // not the port.
    m_PortLent = true;
    timerPCComm->stop();
    setEnabled(false);
    return {oComm->PortNo(), oComm->DeviceName(oComm->PortNo()), {}};
}

void frmMain::TakePortBack()
{
    m_PortLent = false;
    setEnabled(true);
    if (oComm && oComm->PortOpen()) {
        timerPCComm->start();
        // A device that went away while it was lent is noticed now, not one poll later.
        oComm->oTimer_Timer();
    }
    if (m_CloseWhenPortBack) {
        m_CloseWhenPortBack = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void frmMain::LogFrame(bool sent, const Module1::ByteArray& frame)
{
    if (!AllowMonitor)
        return;
    AppendMonitor((sent ? tr("发送: ") : tr("接收: ")) + QStringLiteral("\r\n") + QString::fromStdString(Module1::GetHEXString(frame)));
    if (sent)
        return;
    float unused = 0.0F;
    const ReplyDecoder::Decoded decoded = ReplyDecoder::Decode(ReqWrite, frame, unused, WindowText::Translate());
    if (decoded.exception)
        AppendMonitor(QString::fromStdString(ReplyDecoder::ExceptionLine(*decoded.exception, WindowText::Translate())));
}

void frmMain::LogNote(const QString& text)
{
    if (AllowMonitor)
        AppendMonitor(text);
}
