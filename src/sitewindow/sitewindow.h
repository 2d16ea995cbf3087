#pragma once
// The "现场配置" window: the switches of a site as a list, from an inventory file (kt540ctl's format) or
// built here, read side by side, compared with a folder of profiles, written those profiles (after the
// operator confirms) and backed up into a folder. Each switch is
// read on a thread of its own, over a serial library of its own, never two at once on one port; each
// result is handed back to the window's thread, so the list shows each switch's progress while the window
// goes on answering. Closing the window stops the work and waits for its threads.
//
// A switch opened from the list is shown in a "整机配置" window whose port holder is the site: the port of
// that switch is opened when that window starts a piece of work and closed when it ends. A switch on the
// port that the main window has open is never reached: it is shown busy, with the reason.

#include <sitewindow/sitetable.h>
#include <wholeswitch/wholeswitch.h>

#include <platform/tickcount.h>
#include <profiles/apply.h>
#include <profiles/link.h>
#include <serial/pcomm.h>
#include <serial/portmap.h>

#include <QWidget>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;
class QThread;

namespace LocalFile {
class Folder;
}

// What the site window works with, from the program around it.
struct SiteSupport
{
    TickSource& ticks; // read from every switch's thread
    // The port list of the main window: what a port number names.
    std::function<PComm::PortMap()> portMap;
    // The port the main window has open now (its map's entry), or none.
    std::function<std::optional<PComm::PortAddress>()> heldPort;
    // A serial library over a map, for one switch: made, used and dropped on the thread that reads it.
    std::function<std::unique_ptr<PComm::SerialLibrary>(const PComm::PortMap&)> makeLibrary;
    // What makes two ports one (Site::LineKeys when empty), asked on the run's thread.
    using LineKeys = std::function<std::vector<std::string>(const std::vector<PComm::PortAddress>&, const std::vector<PComm::PortMap>&,
                                                            const std::function<bool()>& stop)>;
    LineKeys lineKeys = {};
};

// The one seam through which the site window asks for a folder, so that tests answer in the operator's place.
namespace SiteDialogs {
using FolderChooser = std::function<QString(const QString& title, const QString& start)>;
QString AskFolder(QWidget* parent, const QString& title, const QString& start);
// Replaces the dialog (tests); an empty chooser restores it.
void SetFolderChooser(FolderChooser chooser);
} // namespace SiteDialogs

class frmSite : public QWidget
{
    Q_OBJECT

public:
    explicit frmSite(SiteSupport support, QWidget* parent = nullptr);
    ~frmSite() override;

    // --- the list ---
    void OpenInventory();
    void SaveInventory();
    // Asks for a switch and adds it.
    void AddSwitch();
    // Adds a switch as the operator gave it: an error text in the window's language, or empty.
    QString AddEntry(const QString& name, const QString& port, const QString& address);
    void RemoveChosen();
    // Takes an inventory's text: an error text, or empty (the list is kept when it is refused).
    QString TakeInventory(const std::string& text, const QString& shownPath);

    // --- the work ---
    void ReadAll();
    void Compare();
    // Writes the chosen switches (every switch when none is chosen) their profiles from the folder last
    // compared (asked for when none was), each read first and written only what differs, after the
    // operator confirms the list of switches.
    void Write();
    void Backup();
    bool Busy() const;
    // Stops the work at its next wait and waits for its threads.
    void StopWork();
    // Shows the switch of a row in a "整机配置" window that works on that switch's port.
    frmWholeSwitch* OpenRow(int row);

    // What a write came to: the row's state and what its tool tip says.
    static SiteState WriteState(const Profiles::ApplyReport& report, QString& detail);

    SiteTableModel* Model() const { return m_model; }
    QTableView* Table() const { return tblSwitches; }
    QString StatusText() const;
    // When the last switch of the last read sent its last reply (for the benchmark's figures).
    std::chrono::steady_clock::time_point LastReplyTime() const { return m_lastReply; }

signals:
    // Every switch of a read has its result in the list.
    void WorkEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Whether a switch's "整机配置" window works on its port now; Interrupt stops them at their next wait.
    bool WholeSwitchBusy() const;
    void InterruptWholeSwitches();
    // How a switch is reached: the map its library gets, the number there, the device it names.
    struct Reach
    {
        PComm::PortMap map;
        int number = 0;
        PComm::PortAddress address;
        QString refusal; // not empty: it cannot be reached now, and why
        bool busy = false; // the refusal is the main window's hold on the port
    };
    struct Job;
    struct Result;
    class RowPort;

    void BuildLayout();
    void SetControlsEnabled(bool enabled);
    // How a switch is reached; with `checkHeld`, a port the main window holds is refused as busy (the
    // names looked up meanwhile, asking `stop` as they wait).
    Reach ReachOf(const Site::InventoryEntry& entry, bool checkHeld = true, const std::function<bool()>& stop = {}) const;
    static QString HeldRefusal(const PComm::PortAddress& held);
    enum class Work { Read, Compare, Backup, Write };
    // Reads these rows (every row when none are given); for Write, each switch is written its profile.
    void StartRead(Work work, std::vector<int> rows = {}, std::map<std::string, Device::Config> wanted = {});
    // The profiles of these rows from a folder (NAME.json); the refusal in the window's language, or empty.
    QString LoadProfiles(const QString& folder, const std::vector<int>& rows, std::map<std::string, Device::Config>& profiles) const;
    static QString WorkName(Work work);
    void ShowFindings(int row, const Device::Config& config);
    Result ReadOne(const Job& job);
    void Reachable(const QString& running, std::size_t count);
    void Started(int row);
    void Finished(const Result& result);
    void Ended();
    void SetStatus(const QString& text);
    void Tell(const QString& text);
    QString ChooseFolder(const QString& title);

    SiteSupport m_support;
    SiteTableModel* m_model = nullptr;
    std::unique_ptr<QThread> m_worker;
    volatile std::sig_atomic_t m_stop = 0;
    std::size_t m_pending = 0;
    std::size_t m_reachable = 0; // of the run's switches, those not on the main window's port
    QString m_heldRefusal;       // why the others are not reached
    Work m_work = Work::Read; // what the running read is for
    std::vector<int> m_runRows; // the rows it reaches
    std::map<std::string, Device::Config> m_profiles; // by switch name: what 比较 compares with
    QString m_comparedFolder; // the folder of the last 比较, which 写入 writes from
    std::unique_ptr<LocalFile::Folder> m_backupFolder;
    QString m_backupShown;
    int m_backedUp = 0;
    QStringList m_backupFailures;
    QString m_folder; // where the last file or folder was chosen
    std::chrono::steady_clock::time_point m_lastReply{};
    std::map<std::string, std::unique_ptr<RowPort>> m_rowWindows; // by switch name

    QTableView* tblSwitches = nullptr;
    QPushButton* cmdOpen = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdSaveAs = nullptr;
    QPushButton* cmdReadAll = nullptr;
    QPushButton* cmdCompare = nullptr;
    QPushButton* cmdWrite = nullptr;
    QPushButton* cmdBackup = nullptr;
    QLabel* lblStatus = nullptr;
};
