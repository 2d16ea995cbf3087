#include <mainwindow/frmmain.h>

#include <windowkit/appsettings.h>
#include <windowkit/messages.h>
#include <windowkit/openprogress.h>
#include <windowkit/windowtext.h>
#include "ui_frmmain.h"

#include <protocol/devicemodel.h>
#include <scan/cautocomm.h>
#include <scan/ccomm.h>

#include <QCloseEvent>
#include <QTimer>

namespace {

constexpr std::int32_t MainRate = 9600;
constexpr auto MainStopBits = cComm::TwoStop;
constexpr auto MainParity = cComm::NoParity;
// The baud-rate list never stays on the refused rate: choosing it (or decoding it) selects its replacement.
const QString BtRefusedRate = QString::number(Device::RefusedRate);
const QString BtReplacementRate = QString::number(Device::RefusedRateReplacement);

} // namespace

frmMain::frmMain(PComm::SerialLibrary& library, TickSource& ticks, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::frmMain>())
    , m_Library(library)
    , m_Ticks(ticks)
{
    ui->setupUi(this);
    ApplyWindowLayout();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(300);
    // The reply hand-over and the scanner's waits run on this timer; a coarse timer may fire up to 5 %
    // of its interval early or late (15 ms of the 300 ms hand-over, 55 ms of a 1.1 s reply wait).
    Timer1->setTimerType(Qt::PreciseTimer);
    // As laid out the poll timer has interval 0 and does not tick; a Qt timer with interval 0 would
    // fire continuously, so it stays stopped until the port connection takes it over.
    timerPCComm = new QTimer(this);
    timerPCComm->setObjectName(QStringLiteral("timerPCComm"));
    timerPCComm->setInterval(0);

    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    connect(ui->cmdOpenPort, &QPushButton::clicked, this, &frmMain::cmdOpenPort_Click);
    connect(ui->cmdClosePort, &QPushButton::clicked, this, &frmMain::cmdClosePort_Click);
    connect(ui->Command23, &QPushButton::clicked, this, &frmMain::Command23_Click);
    connect(ui->bt, &QComboBox::currentIndexChanged, this, &frmMain::bt_Change);
    SetupCommands();
    SetupPortRefresh();
    SetupMonitorMenu();
    SetupWholeSwitch();
    SetupSite();

    Form_Load();
}

frmMain::~frmMain()
{
    Form_Unload();
}

void frmMain::Form_Load()
{
    AllowMonitor = true;
    SetupScan();
    oComm = std::make_unique<cComm>(m_Library, m_Ticks);
    connect(oComm.get(), &cComm::OnComm, this, &frmMain::oComm_OnComm);
    connect(oComm.get(), &cComm::OnPortLost, this, &frmMain::oComm_OnPortLost);
    oComm->InitObject(timerPCComm);
    SetupOpenProgress();
    SetButtonState();

    std::vector<std::int32_t> ports;
    const std::int32_t count = oComm->GetComPortList(ports);
    ReportRefusedPorts();
    if (count <= 0) {
        Messages::Show(this, tr("未发现串口!"), QMessageBox::Information, tr("警告"));
        return;
    }
    FillPortList(ports, count);
    RestoreSavedPort();
}

void frmMain::FillPortList(const std::vector<std::int32_t>& ports, std::int32_t count)
{
    ui->ComboPort->clear();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t port = ports[static_cast<std::size_t>(i)];
        ui->ComboPort->addItem(QStringLiteral("COM%1").arg(port), port);
        ui->ComboPort->setItemData(i, QString::fromStdString(oComm->DeviceName(port)), Qt::ToolTipRole);
    }
}

// The list leaves out devices that exist but cannot be opened; the monitor says why and how to fix it.
void frmMain::ReportRefusedPorts()
{
    for (const cComm::RefusedPort& refused : oComm->RefusedPorts()) {
        const QString device = QString::fromStdString(oComm->DeviceName(refused.port));
        if (refused.code == PComm::SIO_NOACCESS)
            AppendMonitor(tr("串口 %1 无访问权限(请把用户加入 dialout 组后重新登录)").arg(device));
        else if (refused.holderPid > 0)
            AppendMonitor(tr("串口 %1 被其他程序占用(进程 %2)").arg(device).arg(refused.holderPid));
        else
            AppendMonitor(tr("串口 %1 被其他程序占用").arg(device));
    }
}

// The saved value is a position in the list (from 1); anything that is not such a whole number
// selects no entry.
void frmMain::RestoreSavedPort()
{
    bool isNumber = false;
    const int saved = AppSettings::ReadComPort(QStringLiteral("0")).trimmed().toInt(&isNumber);
    const bool inList = isNumber && saved >= 1 && saved <= ui->ComboPort->count();
    ui->ComboPort->setCurrentIndex(inList ? saved - 1 : -1);
}

void frmMain::Form_Unload()
{
    if (m_Unloaded)
        return;
    m_Unloaded = true;
    m_WholeSwitch.reset();
    m_Site.reset();
    Timer1->stop();
    oComm->CloseComm();
    ReleaseScanner();
    oComm.reset();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // A port is being opened (the window's events run while it waits): the open stops at its next wait,
    // and the window closes when it has ended.
    if (m_OpenProgress && m_OpenProgress->Active()) {
        m_OpenProgress->Cancel();
        m_CloseWhenOpenEnds = true;
        event->ignore();
        return;
    }
    // The "整机配置" window works on the port: it stops at its next wait, and the window closes when it
    // has given the port back.
    if (m_PortLent && m_WholeSwitch) {
        m_WholeSwitch->Interrupt();
        m_CloseWhenPortBack = true;
        event->ignore();
        return;
    }
    // The "现场配置" window closes first: while a "整机配置" window of one of its switches works on its port,
    // it stops that work at its next wait and stays open until then.
    if (m_Site && !m_Site->close()) {
        event->ignore();
        QTimer::singleShot(50, this, &QWidget::close);
        return;
    }
    Form_Unload();
    event->accept();
}

void frmMain::cmdOpenPort_Click()
{
    if (ui->ComboPort->currentIndex() < 0)
        return;
    const QString entry = ui->ComboPort->currentText();
    const std::int32_t port = ui->ComboPort->currentData().toInt();

    oComm->OpenComm(port, MainRate, MainStopBits, MainParity);
    SetButtonState();
    AppSettings::SaveComPort(QString::number(ui->ComboPort->currentIndex() + 1));
    ui->Command1->setEnabled(false);

    if (!oComm->PortOpen() && oComm->LastOpenError() == PComm::SIO_STOPPED) {
        AppendMonitor(tr("已取消打开串口: %1 (%2)").arg(entry, QString::fromStdString(oComm->DeviceName(port))));
    } else if (!oComm->PortOpen()) {
        QString reason = WindowText::Translated("PComm", PComm::SioErrorText(oComm->LastOpenError()));
        const QString detail = QString::fromStdString(
            OperatorText::TranslateDetail(WindowText::Translate(), "SerialLibrary", oComm->LastOpenErrorText()));
        if (!detail.isEmpty())
            reason += QStringLiteral(" (%1)").arg(detail);
        AppendMonitor(tr("打开串口失败: %1 (%2), %3")
                          .arg(entry, QString::fromStdString(oComm->DeviceName(port)), reason));
    }
}

void frmMain::cmdClosePort_Click()
{
    oComm->CloseComm();
    SetButtonState();
    ui->Command1->setEnabled(true);
}

void frmMain::oComm_OnPortLost()
{
    SetButtonState();
    // A device lost in the middle of a scan ends only that try: the scan button stays off until AllOK.
    if (!oAC || !oAC->IsScanning())
        ui->Command1->setEnabled(true);
    AppendMonitor(tr("设备已断开: COM%1 (%2), 串口已关闭")
                      .arg(oComm->PortNo())
                      .arg(QString::fromStdString(oComm->DeviceName(oComm->PortNo()))));
}

void frmMain::SetButtonState()
{
    ui->ComboPort->setEnabled(!oComm->PortOpen());
    ui->cmdOpenPort->setEnabled(!oComm->PortOpen());
    ui->cmdClosePort->setEnabled(oComm->PortOpen());
}

void frmMain::SendHexCommand(const QString& text)
{
    const auto frame = Module1::BuildFrame(text.toStdString());
    if (!frame)
        return;

    if (!oComm->PortOpen()) {
        Messages::Show(this, tr("串口未打开!"), QMessageBox::Information);
        return;
    }
    oComm->SendData(*frame);
    // A write that found the device gone has closed the port: that frame went nowhere.
    if (AllowMonitor && oComm->PortOpen())
        AppendMonitor(tr("发送: ") + QStringLiteral("\r\n") + QString::fromStdString(Module1::GetHEXString(*frame)));
}

void frmMain::AppendMonitor(const QString& text)
{
    ui->txtMonitor->appendText(text + QStringLiteral("\r\n"));
}

QString frmMain::MonitorText() const
{
    return ui->txtMonitor->text();
}

void frmMain::Command23_Click()
{
    ui->txtMonitor->setText(QStringLiteral(" "));
}

void frmMain::bt_Change()
{
    if (ui->bt->currentText() == BtRefusedRate)
        ui->bt->setCurrentIndex(ui->bt->findText(BtReplacementRate));
}
