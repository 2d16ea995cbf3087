#pragma once
// The main window: port selection, the command buttons, the reply hand-over and the monitor.
// Its code is split by concern: frmmain.cpp (load, port, send, monitor), frmmain_layout.cpp (look),
// frmmain_commands.cpp (the Read/Set/ALL SET buttons), frmmain_replies.cpp (reply hand-over and
// decoding), frmmain_scan.cpp (the port and baud scan), frmmain_ports.cpp (the port list read again),
// frmmain_monitor.cpp (saving and clearing the monitor), frmmain_wholeswitch.cpp (opening the
// "整机配置" window and lending it the port), frmmain_site.cpp (opening the "现场配置" window).
//
// Timer1 has three users, one at a time. Outside a scan it is the reply hand-over's: each OnComm restarts
// it and its tick, 300 ms after the last one, runs ParseReply. During a scan (RequestKind is ReqScan, from
// the scan button to AllOK) it is lent to the scanner, which sets its interval and switches it off and on
// for each step while the hand-over leaves it alone; the scanner's re-arm check (KeepTimerOn, queued
// after each step) switches it on again should another receiver of the tick have switched it off.
//
// RequestKind, AllowMonitor, RxData and DecodedValue are public on purpose: they are the window's state
// that the reply decoding and the tests read and set by the names the design gives them.

#include <sitewindow/sitewindow.h>
#include <wholeswitch/wholeswitch.h>

#include <platform/tickcount.h>
#include <protocol/framecodec.h>
#include <protocol/requestkind.h>
#include <serial/pcomm.h>

#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui {
class frmMain;
}
class cComm;
class cAutoComm;
class QTimer;
class QAction;
class QCloseEvent;
class QContextMenuEvent;
class OpenProgress;

class frmMain : public QWidget, public PortHolder
{
    Q_OBJECT

public:
    // The window runs its load (ports listed, last port restored) as it is created.
    explicit frmMain(PComm::SerialLibrary& library = PComm::SystemLibrary(), TickSource& ticks = SystemTicks(),
                     QWidget* parent = nullptr);
    ~frmMain() override;

    void SendHexCommand(const QString& text);
    void AppendMonitor(const QString& text);
    void SetButtonState();

    std::int32_t RequestKind = ReqWrite;
    bool AllowMonitor = false;

    cComm* Comm() const { return oComm.get(); }
    QTimer* ReplyTimer() const { return Timer1; }
    QTimer* PollTimer() const { return timerPCComm; }
    QString MonitorText() const;

    // --- reply hand-over and decoding (frmmain_replies.cpp) ---
    void oComm_OnComm();
    void Timer1_Timer();
    void ParseReply();
    static void byte_to_Integer(float& Nums, std::uint8_t high, std::uint8_t low);
    Module1::ByteArray RxData;
    float DecodedValue = 0.0F;

    // --- the "整机配置" window (frmmain_wholeswitch.cpp) ---
    // Shows the window (made at its first showing) and returns it.
    frmWholeSwitch* ShowWholeSwitch();
    // The entry "整机配置…" of the context menus, with its shortcut.
    QAction* WholeSwitchAction() const { return actWholeSwitch; }
    Port LendPort() override;
    void TakePortBack() override;
    // The whole-switch window's frames and lines, in the monitor.
    void LogFrame(bool sent, const Module1::ByteArray& frame);
    void LogNote(const QString& text);

    // --- the "现场配置" window (frmmain_site.cpp) ---
    // Shows the window (made at its first showing) and returns it.
    frmSite* ShowSite();
    // The entry "现场配置…" of the context menus, with its shortcut.
    QAction* SiteAction() const { return actSite; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Form_Load();
    void Form_Unload();
    void cmdOpenPort_Click();
    void cmdClosePort_Click();
    void Command23_Click();
    void bt_Change();
    void FillPortList(const std::vector<std::int32_t>& ports, std::int32_t count);
    void RestoreSavedPort();
    void ReportRefusedPorts();
    void oComm_OnPortLost();

    // --- the port list read again when its drop-down opens; an open that waits (frmmain_ports.cpp) ---
    void SetupPortRefresh();
    void RefreshPortList();
    void SetupOpenProgress();
    void OpenEnded();

    // --- the monitor's context menu: save, clear (frmmain_monitor.cpp) ---
    void SetupMonitorMenu();
    void SaveMonitor();

    // --- window look: caption, size, icon, fonts, focus, monitor start text (frmmain_layout.cpp) ---
    void ApplyWindowLayout();

    // --- command catalogue (frmmain_commands.cpp) ---
    void SetupCommands();
    void RunCommand(std::size_t row);

    // --- port and baud scan (frmmain_scan.cpp) ---
    void SetupScan();
    void Command1_Click();
    void oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void oAC_RecvData(Module1::ByteArray& outData, bool& isContinue);
    void oAC_AllOK();
    void NewScanner();
    void ReleaseScanner();

    void SetupWholeSwitch();
    void SetupSite();

    std::unique_ptr<Ui::frmMain> ui;
    PComm::SerialLibrary& m_Library;
    TickSource& m_Ticks;
    std::unique_ptr<cComm> oComm;
    std::unique_ptr<cAutoComm> oAC;
    QTimer* Timer1 = nullptr;
    QTimer* timerPCComm = nullptr;
    bool m_Unloaded = false;
    QString m_LogFolder; // where the monitor was last saved
    QAction* actWholeSwitch = nullptr;
    // A window of its own (not a child: the main window is disabled while it lends the port).
    std::unique_ptr<frmWholeSwitch> m_WholeSwitch;
    QAction* actSite = nullptr;
    std::unique_ptr<frmSite> m_Site;
    bool m_PortLent = false;
    bool m_CloseWhenPortBack = false;
    OpenProgress* m_OpenProgress = nullptr;
    bool m_CloseWhenOpenEnds = false;
};
