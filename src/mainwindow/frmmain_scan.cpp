#include <mainwindow/frmmain.h>

#include "ui_frmmain.h"

#include <protocol/devicemodel.h>
#include <scan/cautocomm.h>
#include <scan/ccomm.h>

#include <QTimer>

namespace {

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
    // Any answer at all to the probe, sent to address 0, shows where a switch listens.
    Module1::ByteArray probe = Device::ScanProbe(0);
    Module1::AppendCRC(probe);
    ui->Command1->setEnabled(false);
    RequestKind = ReqScan;
    NewScanner();
    oAC->InitComm(oComm.get(), Timer1, probe);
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
