#pragma once
// The "整机配置" window: the whole switch as one table, a row per port and a column per per-port setting,
// the switch-wide settings and the readings beneath. It reads the whole switch in one request (the
// window's frames one by one when the switch refuses that), writes what differs from the switch (one frame
// per family, then a read back that verifies), and loads and saves the table as a profile. It works with
// the profiles layer, as kt540ctl does, on the port the main window has open: the main window lends it
// the port (and pauses its own reading) for each piece of work and logs every frame in its monitor.
//
// While it works it waits with the event loop running, as the main window's scan does, so the windows
// repaint; the main window is disabled for that time, and closing either window stops the work at its
// next wait.
//
// What the table shows (the switch as read, with a profile opened over it) is held against the Modbus
// line by the line check: a cell it finds fault with is marked and says why, the "线路时间" dialog shows
// the figures, and a write of a table with an error asks first. "等待上电…" sends the main window's
// 进入设置 frame again and again until the switch, powered up, acknowledges it, then reads the switch.

#include <windowkit/outcomewords.h>
#include <windowkit/portholder.h>
#include <platform/tickcount.h>
#include <protocol/devicemodel.h>
#include <protocol/framecodec.h>
#include <protocol/linecheck.h>
#include <serial/pcomm.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QAction;
class QLineEdit;
class QPushButton;
class LineTimingDialog;
class PortTableModel;
class PortTableView;

namespace Profiles {
class Link;
struct ApplyReport;
struct Exchange;
struct PlannedWrite;
struct ReadOutcome;
} // namespace Profiles

class frmWholeSwitch : public QWidget
{
    Q_OBJECT

public:
    frmWholeSwitch(PortHolder& holder, PComm::SerialLibrary& library, TickSource& ticks, QWidget* parent = nullptr);
    ~frmWholeSwitch() override;

    // Replaces the first status (which asks for the main window's port) for a holder that opens its own.
    void Introduce(const QString& text);
    // How a wait lets time pass; by default the event loop runs for that long. Tests advance a fake clock.
    void SetPause(std::function<void(std::uint32_t)> pause);
    // Where the work's frames (sent or received) and its own lines (how many tries a wait for power-up took)
    // are written, as the main window writes its own to its monitor; nowhere by default.
    struct WorkLog
    {
        std::function<void(bool sent, const Module1::ByteArray& frame)> frame;
        std::function<void(const QString& text)> note;
    };
    void SetWorkLog(WorkLog log);

    bool Busy() const { return m_busy; }
    // Stops the work at its next wait (the window or the main window is being closed).
    void Interrupt() { m_interrupted = 1; }

    void ReadAll();
    void WriteChanges();
    void OpenProfile();
    void SaveProfile();
    // Sends the enter-setup frame until the switch acknowledges it (at most a minute, the operator may
    // cancel), then reads the whole switch.
    void WaitForPowerUp();
    // Shows the "线路时间" dialog of what the table shows.
    LineTimingDialog* ShowLineTiming();
    // The line check of what the table shows.
    const LineCheck::Check& LineCheckResult() const { return m_check; }

    const Device::Config& TableConfig() const { return m_table; }
    const Device::Config& SwitchConfig() const { return m_switch; }
    // Whether the switch holds another value than the table's cell (known only once it was read).
    bool CellDiffers(Device::SettingId id, int port) const;
    QString StatusText() const;
    // What a cell shows: a port's cell in the table, a switch-wide setting's (port 0) in its editor.
    QString CellText(Device::SettingId id, int port) const;
    // The editor of a switch-wide setting: a list (QComboBox) or a number entry (QLineEdit).
    QWidget* Editor(Device::SettingId id) const;
    // The port table; its cells' editors exist only while a cell is edited.
    PortTableView* PortTable() const { return tblPorts; }
    PortTableModel* PortCells() const { return m_cells; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildLayout();
    QWidget* MakeEditor(const Device::Setting& setting);
    void ShowValue(Device::SettingId id, int port);
    void ShowAll();
    void ShowReadings();
    void Mark(Device::SettingId id);
    // Checks what the table shows again and marks what the check finds.
    void Recheck();
    QString DifferenceWords(const QString& held, const QString& wanted) const;
    void ListChosen(Device::SettingId id);
    void NumberEntered(Device::SettingId id, int port, const QString& text);

    void SetControlsEnabled(bool enabled);
    bool StartWork(Profiles::Link& link);
    void EndWork();
    QString ReadSwitchInto(Profiles::Link& link, Device::Config& read, const QString& what);
    // Reads the whole switch in a piece of work and ends the work; the status begins with `before`.
    void ReadWhole(Profiles::Link& link, const QString& before);
    bool ErrorsAllowWrite();
    QString TakeRead(const Profiles::ReadOutcome& outcome, const Device::Config& read, const QString& what);
    void TakeSwitch(const Device::Config& read);
    QString WriteReport(const Profiles::ApplyReport& report, QString& done);
    void SetStatus(const QString& text);
    void Tell(const QString& text);

    PortHolder& m_holder;
    WorkLog m_log;
    PComm::SerialLibrary& m_library;
    TickSource& m_ticks;
    std::function<void(std::uint32_t)> m_pause;
    volatile std::sig_atomic_t m_interrupted = 0;
    bool m_busy = false;
    std::uint8_t m_address = 0; // the switch's, for the work under way
    bool m_closeWhenDone = false;
    bool m_switchRead = false;
    bool m_fellBack = false; // the last read went frame by frame
    bool m_showing = false; // the editors are being filled: their change signals are no edits
    bool m_entering = false; // a typed number is being checked
    bool m_rechecking = false; // the cells are being marked: their change signals are no edits
    bool m_waitCancelled = false; // the operator cancelled the wait for power-up

    Device::Config m_table;  // what the table shows and a write makes the switch hold
    Device::Config m_switch; // what the switch held when last read or verified
    std::array<QWidget*, Device::SettingCount> m_editors{}; // the switch-wide settings'
    PortTableModel* m_cells = nullptr;
    QString m_profileFolder;
    QPointer<QWidget> m_focusBeforeWork;
    LineCheck::BudgetOptions m_budgetOptions; // the line-timing dialog's
    LineCheck::Check m_check;
    std::array<QAction*, Device::SettingCount> m_findingMarks{}; // in a switch-wide number entry
    QPointer<LineTimingDialog> m_lineTiming;

    PortTableView* tblPorts = nullptr;
    QLineEdit* txtTemperature = nullptr;
    QLineEdit* txtModuleTemperature = nullptr;
    QLineEdit* txtDeviceId = nullptr;
    QPushButton* cmdReadAll = nullptr;
    QPushButton* cmdWrite = nullptr;
    QPushButton* cmdOpenProfile = nullptr;
    QPushButton* cmdSaveProfile = nullptr;
    QPushButton* cmdLineTiming = nullptr;
    QPushButton* cmdWaitPowerUp = nullptr;
    QLabel* lblStatus = nullptr;
};
