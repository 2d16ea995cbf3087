#include <mainwindow/frmmain.h>

#include "ui_frmmain.h"

#include <scan/cautocomm.h>
#include <serial/ccomm.h>

#include <QTimer>

namespace {

// Reads the first five registers of the device at address 0: any answer at all shows where it listens.
constexpr auto ProbeText = "00 03 00 00 00 05";
constexpr int FirstBtEntry = 0;

} // namespace

void frmMain::SetupScan()
{
    NewScanner();
    connect(ui->Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
}

void frmMain::NewScanner()
{
    oAC = std::make_unique<cAutoComm>();
    connect(oAC.get(), &cAutoComm::StartDetect, this, &frmMain::oAC_StartDetect);
    connect(oAC.get(), &cAutoComm::EndDetect, this, &frmMain::oAC_EndDetect);
    connect(oAC.get(), &cAutoComm::RecvData, this, &frmMain::oAC_RecvData);
    connect(oAC.get(), &cAutoComm::AllOK, this, &frmMain::oAC_AllOK);
}

void frmMain::ReleaseScanner()
{
    oAC.reset();
}

void frmMain::Command1_Click()
{
    ui->bt->setCurrentIndex(FirstBtEntry);
    const auto probe = Module1::BuildFrame(ProbeText);
    ui->Command1->setEnabled(false);
    RequestKind = ReqScan;
    NewScanner();
    oAC->InitComm(oComm.get(), Timer1, probe.value_or(Module1::ByteArray{}));
    oAC->StartAutoDetect();
}

void frmMain::oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate)
{
    AppendMonitor(tr("开始检测: COM-%1, 波特率 = %2").arg(CurCommPort).arg(CurBaudrate));
}

void frmMain::oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK)
{
    AppendMonitor(tr("完成检测: COM-%1, 波特率 = %2, %3")
                      .arg(CurCommPort)
                      .arg(CurBaudrate)
                      .arg(isOK ? tr("通讯正常") : tr("通讯超时")));
}

// The first reply ends the scan: isContinue stays false.
void frmMain::oAC_RecvData(Module1::ByteArray&, bool&)
{
}

void frmMain::oAC_AllOK()
{
    AppendMonitor(tr("检测完成!"));
    // The scanner raises AllOK from inside its own step: it goes once that step has returned.
    if (oAC)
        oAC.release()->deleteLater();
    ui->Command1->setEnabled(true);
}
