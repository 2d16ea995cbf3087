#include <sitewindow/sitewindow.h>

#include <windowkit/filedialogs.h>
#include <windowkit/linecheckwords.h>
#include <windowkit/messages.h>
#include <windowkit/openprogress.h>
#include <windowkit/outcomewords.h>
#include <windowkit/windowtext.h>

#include <platform/localfile.h>
#include <platform/stoprequest.h>
#include <profiles/apply.h>
#include <profiles/plan.h>
#include <profiles/profile.h>
#include <profiles/readback.h>
#include <protocol/modbus.h>
#include <serial/portaddress.h>
#include <site/linekeys.h>
#include <site/scheduler.h>
#include <text/numbertext.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

namespace {

// An inventory is a few lines a switch; 1 MiB is tens of thousands of them.
constexpr std::size_t InventorySizeLimit = 1024 * 1024;

void Sleep(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SiteDialogs::FolderChooser& folderChooser()
{
    static SiteDialogs::FolderChooser current;
    return current;
}

} // namespace

namespace SiteDialogs {

QString AskFolder(QWidget* parent, const QString& title, const QString& start)
{
    if (folderChooser())
        return folderChooser()(title, start);
    return QFileDialog::getExistingDirectory(parent, title, start);
}

void SetFolderChooser(FolderChooser chooser)
{
    folderChooser() = std::move(chooser);
}

} // namespace SiteDialogs

// One switch's read, as its thread needs it.
struct frmSite::Job
{
    int row = 0;
    std::string name;
    PComm::PortMap map;
    int number = 0;
    PComm::PortAddress port;
    std::uint8_t address = 0;
    std::optional<Device::Config> wanted; // a write: the profile the switch is to hold
};

// What became of it, for the window's thread.
struct frmSite::Result
{
    int row = 0;
    std::string name;
    int openCode = PComm::SIO_OK;
    std::string openText; // the library's words when it did not open
    bool network = false; // a device server's port
    bool held = false;    // on the port the main window holds: not reached
    Profiles::ReadOutcome read; // the read of what the switch holds
    Device::Config config;
    std::chrono::steady_clock::time_point replied{}; // when its last reply was in
    std::optional<Profiles::ApplyReport> report;      // a write's, when the switch was read before it
};

// The port holder of a row's "整机配置" window: the switch's port, opened when that window starts a
// piece of work and closed when it gives the port back.
class frmSite::RowPort : public PortHolder
{
public:
    RowPort(frmSite& site, std::string name, std::unique_ptr<PComm::SerialLibrary> library)
        : m_site(site)
        , m_name(std::move(name))
        , m_library(std::move(library))
        , window(std::make_unique<frmWholeSwitch>(*this, *m_library, site.m_support.ticks))
        , m_progress(new OpenProgress(window.get()))
    {
    }
    ~RowPort() override
    {
        window.reset();
        m_link.reset();
    }

    Port LendPort() override
    {
        const int row = m_site.m_model->RowNamed(m_name);
        if (row < 0)
            return {0, {}, frmSite::tr("此交换机已不在清单中")};
        if (m_site.Busy())
            return {0, {}, frmSite::tr("现场正在读取, 请等读取结束后再试")};
        const Site::InventoryEntry entry = m_site.m_model->Row(row).entry;
        const QString shown = QString::fromStdString(PComm::PortAddressText(entry.port));
        // Looking the port's name up and opening it may wait for seconds (a device server's): the events
        // go on meanwhile, as in the main window's open, and from 300 ms on a dialog offers to cancel.
        TickSource& ticks = m_site.m_support.ticks;
        const std::uint32_t start = ticks.GetTickCount();
        auto waiting = [this, &ticks, start, shown] { return m_progress->Waiting(shown, ticks.GetTickCount() - start); };
        const Reach reach = m_site.ReachOf(entry, true, waiting);
        const bool cancelled = m_progress->Active() && waiting();
        if (cancelled || !reach.refusal.isEmpty()) {
            m_progress->Ended();
            return {0, {}, cancelled ? frmSite::tr("已取消打开 %1").arg(shown) : reach.refusal};
        }
        // Opened here, where the holder is asked for its port: an open that fails says why before any
        // work starts.
        m_link = std::make_unique<Profiles::Link>(*m_library, ticks, Sleep);
        m_link->openWaiting = [waiting](std::uint32_t) { return waiting(); };
        Profiles::LinkSettings settings;
        settings.port = reach.number;
        const int opened = m_link->Open(settings);
        m_link->openWaiting = {};
        m_progress->Ended();
        if (opened != PComm::SIO_OK) {
            const QString why = OutcomeWords::OpenFailure(opened, m_link->OpenErrorText(), m_link->Network());
            m_link.reset();
            if (opened == PComm::SIO_STOPPED)
                return {0, {}, frmSite::tr("已取消打开 %1").arg(shown)};
            return {0, {}, frmSite::tr("无法打开 %1: %2").arg(QString::fromStdString(PComm::PortAddressText(reach.address)), why)};
        }
        // The inventory's address: on a line that several switches share, 0 would reach them all.
        return {reach.number, PComm::PortAddressText(reach.address), {}, entry.address.value_or(0)};
    }
    void TakePortBack() override
    {
        if (m_link)
            m_link->Close();
        m_link.reset();
    }

private:
    frmSite& m_site;
    std::string m_name;
    std::unique_ptr<PComm::SerialLibrary> m_library;
    std::unique_ptr<Profiles::Link> m_link; // open while the port is lent

public:
    std::unique_ptr<frmWholeSwitch> window;

private:
    OpenProgress* m_progress; // the window's: the dialog of an open that waits
};

frmSite::frmSite(SiteSupport support, QWidget* parent)
    : QWidget(parent)
    , m_support(std::move(support))
{
    setObjectName(QStringLiteral("frmSite"));
    setWindowTitle(tr("现场配置"));
    m_model = new SiteTableModel(this);
    BuildLayout();
    SetStatus(tr("请打开清单或添加交换机, 然后点击“全部读取”"));
}

frmSite::~frmSite()
{
    StopWork();
    m_rowWindows.clear();
}

void frmSite::BuildLayout()
{
    auto button = [this](const QString& text, const char* name, void (frmSite::*handler)()) {
        auto* made = new QPushButton(text, this);
        made->setObjectName(QLatin1String(name));
        connect(made, &QPushButton::clicked, this, handler);
        return made;
    };
    cmdOpen = button(tr("打开…"), "cmdOpen", &frmSite::OpenInventory);
    cmdAdd = button(tr("添加…"), "cmdAdd", &frmSite::AddSwitch);
    cmdRemove = button(tr("删除"), "cmdRemove", &frmSite::RemoveChosen);
    cmdSaveAs = button(tr("另存为…"), "cmdSaveAs", &frmSite::SaveInventory);
    cmdReadAll = button(tr("全部读取"), "cmdReadAll", &frmSite::ReadAll);
    cmdCompare = button(tr("比较…"), "cmdCompare", &frmSite::Compare);
    cmdWrite = button(tr("写入…"), "cmdWrite", &frmSite::Write);
    cmdBackup = button(tr("备份…"), "cmdBackup", &frmSite::Backup);

    tblSwitches = new QTableView(this);
    tblSwitches->setObjectName(QStringLiteral("tblSwitches"));
    tblSwitches->setModel(m_model);
    tblSwitches->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblSwitches->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tblSwitches->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each column as wide as what it holds (a device server's address, a state with its count).
    tblSwitches->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tblSwitches->horizontalHeader()->setStretchLastSection(true);
    tblSwitches->setAccessibleName(tr("交换机"));
    // Enter on a row, as a double click, opens it.
    connect(tblSwitches, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { OpenRow(index.row()); });

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* listButtons = new QHBoxLayout;
    for (QPushButton* made : {cmdOpen, cmdAdd, cmdRemove, cmdSaveAs})
        listButtons->addWidget(made);
    listButtons->addStretch();
    for (QPushButton* made : {cmdReadAll, cmdCompare, cmdWrite, cmdBackup})
        listButtons->addWidget(made);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(listButtons);
    layout->addWidget(tblSwitches, 1);
    layout->addWidget(lblStatus);
    resize(720, 420);
}

void frmSite::SetControlsEnabled(bool enabled)
{
    for (QPushButton* control : {cmdOpen, cmdAdd, cmdRemove, cmdSaveAs, cmdReadAll, cmdCompare, cmdWrite, cmdBackup})
        control->setEnabled(enabled);
}

void frmSite::SetStatus(const QString& text)
{
    lblStatus->setText(text);
}

QString frmSite::StatusText() const
{
    return lblStatus->text();
}

void frmSite::Tell(const QString& text)
{
    Messages::Show(this, text, QMessageBox::Warning);
}

QString frmSite::ChooseFolder(const QString& title)
{
    const QString start = FileDialogs::StartFolder(m_folder);
    const QString folder = SiteDialogs::AskFolder(this, title, start);
    if (!folder.isEmpty())
        m_folder = folder;
    return folder;
}

// --- the list ---

QString frmSite::TakeInventory(const std::string& text, const QString& shownPath)
{
    const Site::Inventory inventory = Site::ReadInventory(text);
    if (!inventory.error.empty())
        return OutcomeWords::InventoryRefusal(shownPath, inventory.reason);
    if (inventory.entries.empty())
        return tr("清单 %1 中没有交换机 (每行一台: 名称 端口 [address=N])").arg(shownPath);
    if (WholeSwitchBusy())
        return tr("有整机配置窗口正在工作, 请等它结束后再打开清单");
    m_rowWindows.clear();
    m_profiles.clear();
    m_model->SetEntries(inventory.entries);
    return {};
}

void frmSite::OpenInventory()
{
    if (Busy())
        return;
    const QString folder = FileDialogs::StartFolder(m_folder);
    const QString path = FileDialogs::AskOpenFileName(this, {tr("打开清单"), folder, tr("清单 (*.txt *.inventory);;所有文件 (*)")});
    if (path.isEmpty())
        return;
    m_folder = QFileInfo(path).absolutePath();
    const QString shownPath = QDir::toNativeSeparators(path);
    const LocalFile::Contents file = LocalFile::ReadRegular(path.toStdString(), InventorySizeLimit);
    if (!file.bytes) {
        Tell(OutcomeWords::InventoryRefusal(shownPath, file.reason));
        return;
    }
    if (const QString error = TakeInventory(*file.bytes, shownPath); !error.isEmpty()) {
        Tell(error);
        return;
    }
    SetStatus(tr("已打开 %1: %2 台交换机").arg(shownPath).arg(m_model->rowCount()));
}

void frmSite::SaveInventory()
{
    if (m_model->rowCount() == 0) {
        Tell(tr("清单中没有交换机: 请先打开清单或添加交换机"));
        return;
    }
    const QString folder = FileDialogs::StartFolder(m_folder);
    const QString path = FileDialogs::AskSaveFileName(this, {tr("另存清单"), QDir(folder).filePath(QStringLiteral("site.txt")),
                                                             tr("清单 (*.txt *.inventory);;所有文件 (*)")});
    if (path.isEmpty())
        return;
    m_folder = QFileInfo(path).absolutePath();
    const QString shownPath = QDir::toNativeSeparators(path);
    if (const auto refusal = LocalFile::ReplaceRefusal(path.toStdString())) {
        Tell(tr("保存清单失败: %1\n%2").arg(shownPath, QString::fromStdString(OperatorText::InLanguage(*refusal, WindowText::Translate()))));
        return;
    }
    const Site::WrittenInventory written = Site::WriteInventory(m_model->Entries());
    const LocalFile::Replacement replaced = LocalFile::ReplaceWhole(path.toStdString(), written.text);
    if (replaced.failure != LocalFile::Replacement::Failure::None) {
        Tell(tr("保存清单失败: %1\n%2").arg(shownPath, QString::fromStdString(replaced.reason)));
        return;
    }
    SetStatus(tr("已保存: %1").arg(shownPath));
}

QString frmSite::AddEntry(const QString& name, const QString& port, const QString& address)
{
    Site::InventoryEntry entry;
    entry.name = name.trimmed().toStdString();
    if (!Site::SwitchNameProblem(entry.name).empty())
        return tr("“%1”不能作为交换机名称: 最多 64 字节的字母、数字、“.”、“_”和“-”, 不以“.”或“-”开头").arg(name.trimmed());
    if (m_model->RowNamed(entry.name) >= 0)
        return tr("清单中已有名为“%1”的交换机").arg(name.trimmed());
    const QString portText = port.trimmed();
    const PComm::ParsedPortAddress parsed = PComm::ParsePortAddress(portText.toStdString());
    if (!parsed.address || portText.contains(QLatin1Char(' ')) || portText.startsWith(QLatin1Char('#')))
        return tr("“%1”不是端口: 请从端口列表选择, 或输入设备文件或 rfc2217://主机:端口、tcp://主机:端口").arg(portText);
    entry.port = *parsed.address;
    if (!address.trimmed().isEmpty()) {
        const std::string text = address.trimmed().toStdString();
        const auto number = NumberText::ReadNumber(text, 0, 247);
        if (number.error != NumberText::NumberError::None || text.find('.') != std::string::npos)
            return tr("地址“%1”无效: 地址是 0 到 247 的整数").arg(address.trimmed());
        entry.address = static_cast<std::uint8_t>(number.value);
    }
    m_model->Append(entry);
    SetStatus(tr("已添加 %1").arg(QString::fromStdString(entry.name)));
    return {};
}

void frmSite::AddSwitch()
{
    if (Busy())
        return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgAddSwitch"));
    dialog.setWindowTitle(tr("添加交换机"));
    auto* name = new QLineEdit(&dialog);
    auto* port = new QComboBox(&dialog);
    port->setEditable(true);
    for (const auto& [number, device] : m_support.portMap()) {
        port->addItem(QStringLiteral("COM%1").arg(number));
        port->setItemData(port->count() - 1, QString::fromStdString(PComm::PortAddressText(device)), Qt::ToolTipRole);
    }
    port->setCurrentText(QString());
    port->lineEdit()->setPlaceholderText(QStringLiteral("rfc2217://host:port"));
    auto* address = new QLineEdit(&dialog);
    address->setPlaceholderText(tr("可不填"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* form = new QFormLayout(&dialog);
    form->addRow(tr("名称:"), name);
    form->addRow(tr("端口:"), port);
    form->addRow(tr("地址:"), address);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A refused entry keeps the dialog open with what was typed.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const QString error = AddEntry(name->text(), port->currentText(), address->text());
        if (error.isEmpty())
            dialog.accept();
        else
            Tell(error);
    });
    dialog.exec();
}

void frmSite::RemoveChosen()
{
    if (Busy())
        return;
    std::vector<int> rows;
    for (const QModelIndex& index : tblSwitches->selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (rows.empty()) {
        Tell(tr("请先在列表中选择要删除的交换机"));
        return;
    }
    for (const int row : rows) {
        const auto window = m_rowWindows.find(m_model->Row(row).entry.name);
        if (window != m_rowWindows.end() && window->second->window->Busy()) {
            Tell(tr("%1 的整机配置窗口正在工作, 请等它结束后再删除").arg(QString::fromStdString(window->first)));
            return;
        }
    }
    for (const int row : rows)
        m_rowWindows.erase(m_model->Row(row).entry.name);
    m_model->Remove(rows);
    SetStatus(tr("已删除 %1 台交换机").arg(rows.size()));
}

// --- the work ---

bool frmSite::Busy() const
{
    return m_worker != nullptr;
}

QString frmSite::HeldRefusal(const PComm::PortAddress& held)
{
    return tr("主窗口正在使用此端口 (%1): 请先在主窗口关闭串口").arg(QString::fromStdString(PComm::PortAddressText(held)));
}

frmSite::Reach frmSite::ReachOf(const Site::InventoryEntry& entry, bool checkHeld, const std::function<bool()>& stop) const
{
    Reach reach;
    using Kind = PComm::PortAddress::Kind;
    if (entry.port.kind == Kind::Number) {
        reach.map = m_support.portMap();
        const auto found = reach.map.find(entry.port.number);
        if (found == reach.map.end()) {
            reach.refusal = tr("端口列表中没有 COM%1").arg(entry.port.number);
            return reach;
        }
        reach.number = entry.port.number;
        reach.address = found->second;
    } else {
        reach.address = entry.port;
        reach.number = 1;
        reach.map = {{reach.number, reach.address}};
    }
    const std::optional<PComm::PortAddress> held = checkHeld && m_support.heldPort ? m_support.heldPort() : std::nullopt;
    if (held) {
        const std::vector<std::string> keys = Site::LineKeys({reach.address, *held}, {reach.map, {}}, stop);
        if (keys[0] == keys[1]) {
            reach.refusal = HeldRefusal(*held);
            reach.busy = true;
        }
    }
    return reach;
}

void frmSite::ReadAll()
{
    if (Busy())
        return;
    m_profiles.clear();
    m_backupFolder.reset();
    StartRead(Work::Read);
}

void frmSite::Compare()
{
    if (Busy())
        return;
    if (m_model->rowCount() == 0) {
        Tell(tr("清单中没有交换机: 请先打开清单或添加交换机"));
        return;
    }
    const QString folder = ChooseFolder(tr("选择配置文件夹 (每台交换机一个 名称.json)"));
    if (folder.isEmpty())
        return;
    std::vector<int> rows(static_cast<std::size_t>(m_model->rowCount()));
    for (std::size_t row = 0; row < rows.size(); ++row)
        rows[row] = static_cast<int>(row);
    std::map<std::string, Device::Config> profiles;
    if (const QString refused = LoadProfiles(folder, rows, profiles); !refused.isEmpty()) {
        Tell(refused);
        return;
    }
    m_backupFolder.reset();
    m_profiles = std::move(profiles);
    m_comparedFolder = folder;
    StartRead(Work::Compare);
}

QString frmSite::LoadProfiles(const QString& folder, const std::vector<int>& rows, std::map<std::string, Device::Config>& profiles) const
{
    QStringList refused;
    for (const int row : rows) {
        const std::string& name = m_model->Row(row).entry.name;
        const QString path = QDir(folder).filePath(QString::fromStdString(name) + QStringLiteral(".json"));
        const LocalFile::Contents file = LocalFile::ReadRegular(path.toStdString(), Profiles::ProfileSizeLimit);
        const Profiles::ProfileRead profile = file.bytes ? Profiles::ReadProfile(*file.bytes) : Profiles::ProfileRead{};
        if (!profile.config) {
            const OperatorText::Phrase& reason = file.bytes ? profile.reason : file.reason;
            refused << OutcomeWords::FileRefusal(QDir::toNativeSeparators(path), reason);
            continue;
        }
        profiles[name] = *profile.config;
    }
    if (refused.isEmpty())
        return {};
    return tr("以下配置文件无法使用, 未发送任何数据:") + QStringLiteral("\n") + refused.join(QStringLiteral("\n"));
}

void frmSite::Write()
{
    if (Busy())
        return;
    if (m_model->rowCount() == 0) {
        Tell(tr("清单中没有交换机: 请先打开清单或添加交换机"));
        return;
    }
    std::vector<int> rows;
    for (const QModelIndex& index : tblSwitches->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    if (rows.empty())
        for (int row = 0; row < m_model->rowCount(); ++row)
            rows.push_back(row);
    QString folder = m_comparedFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = ChooseFolder(tr("选择配置文件夹 (每台交换机一个 名称.json)"));
        if (folder.isEmpty())
            return;
    }
    // The files as they are now, read again: the folder may have changed since it was compared.
    std::map<std::string, Device::Config> profiles;
    if (const QString refused = LoadProfiles(folder, rows, profiles); !refused.isEmpty()) {
        Tell(refused);
        return;
    }
    QStringList names;
    for (const int row : rows)
        names << QString::fromStdString(m_model->Row(row).entry.name);
    const QString question = tr("将文件夹 %1 中的配置写入以下 %2 台交换机? 每台先读取, 只写入不同的设置, 写入后核对。")
                                 .arg(QDir::toNativeSeparators(folder))
                                 .arg(rows.size())
                             + QStringLiteral("\n\n") + names.join(QStringLiteral("\n"));
    if (!Messages::Ask(this, question, tr("写入配置")))
        return;
    m_comparedFolder = folder;
    m_backupFolder.reset();
    StartRead(Work::Write, std::move(rows), std::move(profiles));
}

void frmSite::Backup()
{
    if (Busy())
        return;
    if (m_model->rowCount() == 0) {
        Tell(tr("清单中没有交换机: 请先打开清单或添加交换机"));
        return;
    }
    const QString folder = ChooseFolder(tr("选择备份文件夹"));
    if (folder.isEmpty())
        return;
    LocalFile::Folder::Opened opened = LocalFile::Folder::Open(folder.toStdString());
    if (opened.failure != LocalFile::Folder::Failure::None) {
        Tell(tr("无法写入文件夹 %1: %2").arg(QDir::toNativeSeparators(folder), QString::fromStdString(opened.reason)));
        return;
    }
    m_profiles.clear();
    m_backupFolder = std::move(opened.folder);
    m_backupShown = QDir::toNativeSeparators(folder);
    m_backedUp = 0;
    m_backupFailures.clear();
    StartRead(Work::Backup);
}

void frmSite::StartRead(Work work, std::vector<int> rows, std::map<std::string, Device::Config> wanted)
{
    if (m_model->rowCount() == 0) {
        Tell(tr("清单中没有交换机: 请先打开清单或添加交换机"));
        return;
    }
    if (rows.empty())
        for (int row = 0; row < m_model->rowCount(); ++row)
            rows.push_back(row);
    // The ports of the run and the main window's, given their keys in one call: a device server's names
    // are looked up side by side, not one row after the other, and on the run's thread, so the window goes
    // on while a name that does not resolve keeps them waiting.
    std::vector<Job> jobs;
    std::vector<PComm::PortAddress> ports;
    std::vector<PComm::PortMap> maps;
    for (const int row : rows) {
        const Reach reach = ReachOf(m_model->Row(row).entry, false);
        if (!reach.refusal.isEmpty()) {
            m_model->SetState(row, SiteState::Unreachable, reach.refusal);
            continue;
        }
        const Site::InventoryEntry& entry = m_model->Row(row).entry;
        std::optional<Device::Config> profile;
        if (const auto found = wanted.find(entry.name); found != wanted.end())
            profile = found->second;
        ports.push_back(reach.address);
        maps.push_back(reach.map);
        jobs.push_back({row, entry.name, reach.map, reach.number, reach.address, entry.address.value_or(0), std::move(profile)});
        m_model->SetState(row, SiteState::NotRead, tr("等待端口"));
    }
    const std::optional<PComm::PortAddress> held = m_support.heldPort ? m_support.heldPort() : std::nullopt;
    if (held) {
        ports.push_back(*held);
        maps.emplace_back();
    }
    m_work = work;
    m_runRows = rows;
    if (jobs.empty()) {
        SetStatus(tr("%1: 没有可以连接的交换机").arg(WorkName(work)));
        return;
    }
    m_stop = 0;
    m_pending = jobs.size();
    m_reachable = 0;
    m_heldRefusal = held ? HeldRefusal(*held) : QString();
    SetControlsEnabled(false);
    const QString running = work == Work::Read      ? tr("正在读取 %1 台交换机…")
                            : work == Work::Compare ? tr("正在读取并比较 %1 台交换机…")
                            : work == Work::Write   ? tr("正在写入 %1 台交换机…")
                                                    : tr("正在读取并备份 %1 台交换机…");
    SetStatus(running.arg(jobs.size()));
    // The scheduler waits for all its jobs on the thread that runs it: a thread of its own, so the window
    // goes on. Each result is handed to the window's thread, where the list changes.
    auto lineKeys = m_support.lineKeys ? m_support.lineKeys : SiteSupport::LineKeys(Site::LineKeys);
    m_worker.reset(QThread::create([this, jobs = std::move(jobs), ports = std::move(ports), maps = std::move(maps), held = held.has_value(),
                                    running, lineKeys] {
        const std::vector<std::string> allKeys = lineKeys(ports, maps, [this] { return PComm::StopFlagSet(&m_stop); });
        std::vector<std::size_t> reached; // the jobs on a port the main window does not hold
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < jobs.size(); ++i)
            if (!held || allKeys[i] != allKeys.back()) {
                reached.push_back(i);
                keys.push_back(allKeys[i]);
            }
        const std::size_t count = reached.size();
        QMetaObject::invokeMethod(this, [this, running, count] { Reachable(running, count); }, Qt::QueuedConnection);
        for (std::size_t i = 0, r = 0; i < jobs.size(); ++i) {
            if (r < reached.size() && reached[r] == i) {
                ++r;
                continue;
            }
            Result busy;
            busy.row = jobs[i].row;
            busy.name = jobs[i].name;
            busy.held = true;
            QMetaObject::invokeMethod(this, [this, busy] { Finished(busy); }, Qt::QueuedConnection);
        }
        Site::RunScheduled(keys, 0, [this, &jobs, &reached](std::size_t k) {
            const Job& job = jobs[reached[k]];
            const int row = job.row;
            QMetaObject::invokeMethod(this, [this, row] { Started(row); }, Qt::QueuedConnection);
            const Result result = ReadOne(job);
            QMetaObject::invokeMethod(this, [this, result] { Finished(result); }, Qt::QueuedConnection);
        });
    }));
    m_worker->start();
}

// The keys are known: how many switches the run reaches (the others are on the main window's port).
void frmSite::Reachable(const QString& running, std::size_t count)
{
    if (m_pending == 0)
        return;
    m_reachable = count;
    SetStatus(running.arg(count));
}

// On the switch's thread.
frmSite::Result frmSite::ReadOne(const Job& job)
{
    Result result;
    result.row = job.row;
    result.name = job.name;
    if (PComm::StopFlagSet(&m_stop)) {
        result.read.exchange.outcome = Profiles::Exchange::Outcome::Interrupted;
        return result;
    }
    const std::unique_ptr<PComm::SerialLibrary> library = m_support.makeLibrary(job.map);
    if (!library) {
        result.openCode = PComm::SIO_BADPORT;
        return result;
    }
    Profiles::Link link(*library, m_support.ticks, Sleep, &m_stop);
    Profiles::LinkSettings settings;
    settings.port = job.number;
    settings.address = job.address;
    result.openCode = link.Open(settings);
    result.network = link.Network();
    if (result.openCode != PComm::SIO_OK) {
        result.openText = link.OpenErrorText();
        return result;
    }
    if (job.wanted) {
        // A write, as kt540ctl's apply: what the switch holds now decides what is written.
        Profiles::ApplySteps steps;
        steps.stop = &m_stop;
        result.report = Profiles::ReadAndApply(link, *job.wanted, job.address, steps);
        result.read = result.report->readBefore;
        result.config = result.report->before;
    } else {
        result.read = Profiles::ReadSwitch(link, job.address, result.config);
    }
    link.Close();
    result.replied = std::chrono::steady_clock::now();
    return result;
}

QString frmSite::WorkName(Work work)
{
    switch (work) {
    case Work::Read:
        return tr("读取结束");
    case Work::Compare:
        return tr("比较结束");
    case Work::Backup:
        return tr("备份结束");
    case Work::Write:
        return tr("写入结束");
    }
    return {};
}

void frmSite::Started(int row)
{
    if (m_pending == 0 || row >= m_model->rowCount())
        return;
    m_model->SetState(row, m_work == Work::Write ? SiteState::Writing : SiteState::Reading);
}

SiteState frmSite::WriteState(const Profiles::ApplyReport& report, QString& detail)
{
    using End = Profiles::ApplyReport::End;
    detail = OutcomeWords::WriteReport(report, OutcomeWords::Wanted::Profile).text;
    switch (report.end) {
    case End::NotRead:
        return report.readBefore.exchange.outcome == Profiles::Exchange::Outcome::DeviceGone ? SiteState::Unreachable
                                                                                              : SiteState::NoAnswer;
    case End::Declined:
    case End::Refused:
        return SiteState::NotWritten;
    case End::Unchanged:
    case End::DryRun:
        return SiteState::Unchanged;
    case End::Stopped:
        return SiteState::WriteStopped;
    case End::NotReadBack:
        return SiteState::NotVerified;
    case End::Mismatched:
        return SiteState::Mismatched;
    case End::Verified:
        break;
    }
    return SiteState::Written;
}

void frmSite::Finished(const Result& result)
{
    using Outcome = Profiles::Exchange::Outcome;
    const int row = result.row;
    if (m_pending == 0 || row >= m_model->rowCount())
        return;
    m_lastReply = std::max(m_lastReply, result.replied);
    const Outcome outcome = result.read.exchange.outcome;
    if (result.held) {
        m_model->SetState(row, SiteState::Busy, m_heldRefusal);
    } else if (result.openCode == PComm::SIO_STOPPED || (result.openCode == PComm::SIO_OK && outcome == Outcome::Interrupted)) {
        m_model->SetState(row, SiteState::NotRead, tr("已中断"));
    } else if (result.openCode != PComm::SIO_OK) {
        m_model->SetState(row, result.openCode == PComm::SIO_INUSE ? SiteState::Busy : SiteState::Unreachable,
                          OutcomeWords::OpenFailure(result.openCode, result.openText, result.network));
    } else if (result.report) {
        QString detail;
        const SiteState state = WriteState(*result.report, detail);
        if (result.report->end != Profiles::ApplyReport::End::NotRead) {
            const Device::Config& holds = result.report->ReadBack() && result.report->readBack.Done() ? result.report->after : result.config;
            m_model->SetRead(row, state, holds, QDateTime::currentDateTime());
        }
        m_model->SetState(row, state, detail);
    } else if (!result.read.Done()) {
        m_model->SetState(row, outcome == Outcome::DeviceGone ? SiteState::Unreachable : SiteState::NoAnswer,
                          OutcomeWords::Read(result.read, tr("读取")));
    } else {
        const auto profile = m_profiles.find(result.name);
        const std::vector<Profiles::Change> changes =
            profile == m_profiles.end() ? std::vector<Profiles::Change>() : Profiles::Differences(result.config, profile->second);
        const int differences = static_cast<int>(changes.size());
        m_model->SetRead(row, differences > 0 ? SiteState::Differs : SiteState::Ok, result.config, QDateTime::currentDateTime(), differences);
        // The tool tip names what differs, with both values.
        if (differences > 0)
            m_model->SetState(row, SiteState::Differs, OutcomeWords::Differences(changes), differences);
        if (m_work == Work::Read || m_work == Work::Compare)
            ShowFindings(row, profile == m_profiles.end() ? result.config : Profiles::Merged(result.config, profile->second));
        if (m_backupFolder) {
            const std::string file = result.name + ".json";
            const LocalFile::Replacement written = m_backupFolder->Replace(file, Profiles::WriteProfile(result.config));
            if (written.failure == LocalFile::Replacement::Failure::None)
                ++m_backedUp;
            else
                m_backupFailures << QStringLiteral("%1: %2").arg(QString::fromStdString(m_backupFolder->PathOf(file)), QString::fromStdString(written.reason));
        }
    }
    if (--m_pending == 0)
        Ended();
}

// The line check of what a row's switch holds (read) or would hold (compared), in its tool tip and counted
// in its state.
void frmSite::ShowFindings(int row, const Device::Config& config)
{
    using LineCheck::Level;
    const LineCheck::Check check = LineCheck::CheckConfig(config);
    m_model->SetFindings(row, LineWords::ListedAll(check.findings), check.Count(Level::Error), check.Count(Level::Warning),
                         check.Count(Level::Note));
}

void frmSite::Ended()
{
    if (m_worker) {
        m_worker->wait();
        m_worker.reset();
    }
    SetControlsEnabled(true);
    if (m_reachable == 0) {
        SetStatus(tr("%1: 没有可以连接的交换机").arg(WorkName(m_work)));
        m_backupFolder.reset();
        emit WorkEnded();
        return;
    }
    if (m_work == Work::Write) {
        int written = 0;
        int unchanged = 0;
        int failed = 0;
        for (const int row : m_runRows) {
            const SiteState state = m_model->Row(row).state;
            written += state == SiteState::Written ? 1 : 0;
            unchanged += state == SiteState::Unchanged ? 1 : 0;
            failed += state != SiteState::Written && state != SiteState::Unchanged ? 1 : 0;
        }
        SetStatus(tr("%1: %2 台已写入, %3 台无需写入, %4 台未完成").arg(WorkName(m_work)).arg(written).arg(unchanged).arg(failed));
        emit WorkEnded();
        return;
    }
    int ok = 0;
    int differ = 0;
    int failed = 0;
    for (const SiteRow& row : m_model->Rows()) {
        ok += row.state == SiteState::Ok ? 1 : 0;
        differ += row.state == SiteState::Differs ? 1 : 0;
        failed += row.state != SiteState::Ok && row.state != SiteState::Differs ? 1 : 0;
    }
    QString text = tr("%1: %2 台正常, %3 台不同, %4 台未读取").arg(WorkName(m_work)).arg(ok).arg(differ).arg(failed);
    if (m_backupFolder) {
        text += QStringLiteral("\n") + tr("已备份 %1 台交换机到 %2").arg(m_backedUp).arg(m_backupShown);
        if (!m_backupFailures.isEmpty()) {
            text += QStringLiteral("\n") + m_backupFailures.join(QStringLiteral("\n"));
            Tell(tr("部分备份失败:") + QStringLiteral("\n") + m_backupFailures.join(QStringLiteral("\n")));
        }
        m_backupFolder.reset();
    }
    SetStatus(text);
    emit WorkEnded();
}

void frmSite::StopWork()
{
    if (!m_worker)
        return;
    PComm::SetStopFlag(m_stop);
    m_worker->wait();
    if (m_work == Work::Write) {
        // What each switch got is shown: the results the threads handed over are taken now.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (!m_worker)
            return;
    }
    m_worker.reset();
    // The results that the threads handed over and the window has not taken yet belong to no work now.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->Row(row).state == SiteState::Reading || m_model->Row(row).state == SiteState::Writing
            || m_model->Row(row).state == SiteState::NotRead)
            m_model->SetState(row, SiteState::NotRead, tr("已中断"));
    m_pending = 0;
    m_backupFolder.reset();
    SetControlsEnabled(true);
}

frmWholeSwitch* frmSite::OpenRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    const Site::InventoryEntry& entry = m_model->Row(row).entry;
    auto& slot = m_rowWindows[entry.name];
    if (!slot) {
        const Reach reach = ReachOf(entry, false); // its map only: the main window's hold is asked when it opens
        std::unique_ptr<PComm::SerialLibrary> library = m_support.makeLibrary(reach.map);
        if (!library) {
            m_rowWindows.erase(entry.name);
            Tell(tr("无法连接 %1: 没有可用的串口库").arg(QString::fromStdString(entry.name)));
            return nullptr;
        }
        slot = std::make_unique<RowPort>(*this, entry.name, std::move(library));
        slot->window->setWindowTitle(tr("整机配置 - %1").arg(QString::fromStdString(entry.name)));
        slot->window->Introduce(tr("此窗口在工作时自己打开 %1 (交换机须处于设置模式): 请点击“全部读取”")
                                    .arg(QString::fromStdString(PComm::PortAddressText(entry.port))));
        slot->window->setWindowIcon(windowIcon());
    }
    slot->window->show();
    slot->window->raise();
    slot->window->activateWindow();
    return slot->window.get();
}

bool frmSite::WholeSwitchBusy() const
{
    for (const auto& [name, row] : m_rowWindows)
        if (row->window->Busy())
            return true;
    return false;
}

void frmSite::InterruptWholeSwitches()
{
    for (auto& [name, row] : m_rowWindows)
        row->window->Interrupt();
}

void frmSite::closeEvent(QCloseEvent* event)
{
    // A "整机配置" window of a switch works on its port: it stops at its next wait; the site closes after.
    if (WholeSwitchBusy()) {
        InterruptWholeSwitches();
        event->ignore();
        QTimer::singleShot(50, this, &QWidget::close);
        return;
    }
    StopWork();
    for (auto& [name, row] : m_rowWindows)
        row->window->close();
    event->accept();
}
