#include <mainwindow/sitewindow.h>

#include <mainwindow/filedialogs.h>
#include <mainwindow/messages.h>
#include <mainwindow/windowtext.h>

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

// Handed to each Link as its way to wait, both on the job threads and for a row's own window.
void Sleep(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One chooser for the whole program, created empty at the first call. Returned by reference so
// that SetFolderChooser can replace it.
SiteDialogs::FolderChooser& folderChooser()
{
    static SiteDialogs::FolderChooser current;
    return current;
}

} // namespace

namespace SiteDialogs {

QString AskFolder(QWidget* parent, const QString& title, const QString& start)
{
    // A chooser that was set takes the place of Qt's dialog and gets no parent. An empty result
    // means that nothing was chosen, from either of them.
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
    // The map its serial library is made from, copied so that the job does not depend on the
    // window's state.
    PComm::PortMap map;
    // The key of the port in that map: the COM number, or 1 for a port given by its own address.
    int number = 0;
    PComm::PortAddress port;
    // 0 when the inventory line names no address.
    std::uint8_t address = 0;
    std::optional<Device::Config> wanted; // a write: the profile the switch is to hold
};

// What became of it, for the window's thread.
struct frmSite::Result
{
    int row = 0;
    std::string name;
    // Tells whether the outcome below counts: when the port did not open, the outcome still holds
    // its default.
    int openCode = PComm::SIO_OK;
    std::string openText; // the library's words when it did not open
    Profiles::Exchange::Outcome outcome = Profiles::Exchange::Outcome::NoAnswer;
    std::uint8_t exceptionCode = 0;
    Device::Config config;
    // Stays at the clock's epoch for a job that ended before its port was open, so the maximum
    // taken in Finished ignores it.
    std::chrono::steady_clock::time_point replied{}; // when its last reply was in
    std::optional<Profiles::ApplyReport> report;      // a write's, when the switch was read before it
};

// The port holder of a row's "整机配置" window: the switch's port, opened when that window starts a
// piece of work and closed when it gives the port back.
class frmSite::RowPort : public PortHolder
{
public:
    // The window is declared last and so is built last: it takes references to this holder and to
    // the library, which must both exist by then.
    RowPort(frmSite& site, std::string name, std::unique_ptr<PComm::SerialLibrary> library)
        : m_site(site)
        , m_name(std::move(name))
        , m_library(std::move(library))
        , window(std::make_unique<frmWholeSwitch>(*this, *m_library, site.m_support.ticks))
    {
    }
    // The window goes first because it works with the library and asks this holder for its port.
    // The link goes next, while the library it was made on still exists.
    ~RowPort() override
    {
        window.reset();
        m_link.reset();
    }

    Port PortToLend() const override
    {
        const int row = m_site.m_model->RowNamed(m_name);
        if (row < 0)
            return {0, {}, frmSite::tr("此交换机已不在清单中")};
        if (m_site.Busy())
            return {0, {}, frmSite::tr("现场正在读取, 请等读取结束后再试")};
        const Reach reach = m_site.ReachOf(m_site.m_model->Row(row).entry);
        if (!reach.refusal.isEmpty())
            return {0, {}, reach.refusal};
        // Opened here, where the holder is asked for its port: an open that fails says why before any
        // work starts.
        m_link = std::make_unique<Profiles::Link>(*m_library, m_site.m_support.ticks, Sleep);
        Profiles::LinkSettings settings;
        settings.port = reach.number;
        const int opened = m_link->Open(settings);
        if (opened != PComm::SIO_OK) {
            const QString text = WindowText::Translated("PComm", PComm::SioErrorText(opened));
            const QString detail = QString::fromStdString(
                OperatorText::TranslateDetail(WindowText::Translate(), "SerialLibrary", m_link->OpenErrorText()));
            m_link.reset();
            return {0, {}, frmSite::tr("无法打开 %1: %2").arg(QString::fromStdString(PComm::PortAddressText(reach.address)), detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + QStringLiteral(")"))};
        }
        return {reach.number, PComm::PortAddressText(reach.address), {}};
    }
    void LendPort() override {}
    void TakePortBack() override
    {
        if (m_link)
            m_link->Close();
        m_link.reset();
    }
    // The site keeps no monitor.
    void LogFrame(bool, const Module1::ByteArray&) override {}

private:
    frmSite& m_site;
    std::string m_name;
    std::unique_ptr<PComm::SerialLibrary> m_library;
    mutable std::unique_ptr<Profiles::Link> m_link; // open while the port is lent

public:
    std::unique_ptr<frmWholeSwitch> window;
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
    // The run ends first, because its thread calls into this object. The row windows go while the
    // members they reach through m_site still exist.
    StopWork();
    m_rowWindows.clear();
}

void frmSite::BuildLayout()
{
    // Each button gets an object name equal to its member's name, and its click goes straight to
    // the handler without arguments.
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
    // Remove and Write read the selection with selectedRows(), which lists only rows selected in
    // full. Selecting by rows makes a click on one cell count.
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
    // Only the buttons are switched. Rows can still be opened during a run, and PortToLend then
    // refuses their work.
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
    // The last folder used for an inventory, profiles or a backup is where the next dialog starts.
    // Cancelling leaves it as it was.
    const QString start = m_folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : m_folder;
    const QString folder = SiteDialogs::AskFolder(this, title, start);
    if (!folder.isEmpty())
        m_folder = folder;
    return folder;
}

// --- the list ---

QString frmSite::TakeInventory(const std::string& text, const QString& shownPath)
{
    // Returns the reason for a refusal, or an empty text once the list is replaced. All checks
    // come before the first change, so a refused inventory leaves the old list, its windows and
    // its profiles in place.
    const Site::Inventory inventory = Site::ReadInventory(text);
    if (!inventory.error.empty())
        return tr("无法读取清单 %1: %2").arg(shownPath, QString::fromStdString(OperatorText::InLanguage(inventory.reason, WindowText::Translate())));
    if (inventory.entries.empty())
        return tr("清单 %1 中没有交换机 (每行一台: 名称 端口 [address=N])").arg(shownPath);
    // The windows are destroyed below, which must not happen in the middle of their work.
    if (WholeSwitchBusy())
        return tr("有整机配置窗口正在工作, 请等它结束后再打开清单");
    // Windows and profiles are keyed by switch name. Kept, they would be taken for those of a new
    // switch that happens to have the same name.
    m_rowWindows.clear();
    m_profiles.clear();
    m_model->SetEntries(inventory.entries);
    return {};
}

void frmSite::OpenInventory()
{
    if (Busy())
        return;
    const QString folder = m_folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : m_folder;
    const QString path = FileDialogs::AskOpenFileName(this, {tr("打开清单"), folder, tr("清单 (*.txt *.inventory);;所有文件 (*)")});
    if (path.isEmpty())
        return;
    // Remembered before the file is read, so a file that is refused still moves the next dialog to
    // its folder.
    m_folder = QFileInfo(path).absolutePath();
    const QString shownPath = QDir::toNativeSeparators(path);
    const LocalFile::Contents file = LocalFile::ReadRegular(path.toStdString(), InventorySizeLimit);
    if (!file.bytes) {
        Tell(tr("无法读取清单 %1: %2").arg(shownPath, QString::fromStdString(OperatorText::InLanguage(file.reason, WindowText::Translate()))));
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
    const QString folder = m_folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : m_folder;
    const QString path = FileDialogs::AskSaveFileName(this, {tr("另存清单"), QDir(folder).filePath(QStringLiteral("site.txt")),
                                                             tr("清单 (*.txt *.inventory);;所有文件 (*)")});
    if (path.isEmpty())
        return;
    m_folder = QFileInfo(path).absolutePath();
    const QString shownPath = QDir::toNativeSeparators(path);
    // Asked before the inventory is written out, so that a path which may not be replaced is
    // reported with its own reason and nothing is touched.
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

// Returns what is wrong with the input, or an empty text after adding the switch. The entry joins
// the list only after the name, the port and the address have all passed.
QString frmSite::AddEntry(const QString& name, const QString& port, const QString& address)
{
    Site::InventoryEntry entry;
    entry.name = name.trimmed().toStdString();
    if (!Site::SwitchNameProblem(entry.name).empty())
        return tr("“%1”不能作为交换机名称: 最多 64 字节的字母、数字、“.”、“_”和“-”, 不以“.”或“-”开头").arg(name.trimmed());
    // Names must be unique: they key the row windows and the profiles, and they name the .json
    // file of each switch.
    if (m_model->RowNamed(entry.name) >= 0)
        return tr("清单中已有名为“%1”的交换机").arg(name.trimmed());
    const QString portText = port.trimmed();
    const PComm::ParsedPortAddress parsed = PComm::ParsePortAddress(portText.toStdString());
    // A port with a space is refused even if it parses, because an inventory line separates its
    // fields with spaces.
    if (!parsed.address || portText.contains(QLatin1Char(' ')) || portText.startsWith(QLatin1Char('#')))
        return tr("“%1”不是端口: 请从端口列表选择, 或输入设备文件或 rfc2217://主机:端口、tcp://主机:端口").arg(portText);
    entry.port = *parsed.address;
    // A blank field leaves the address unset, which is not the same as typing 0: the list shows
    // "(地址 0)" only for the latter, though a read uses 0 for both.
    if (!address.trimmed().isEmpty()) {
        const std::string text = address.trimmed().toStdString();
        const auto number = NumberText::ReadNumber(text, 0, 247);
        // The dot is looked for separately, so "5.0" is refused even where its value would be a
        // whole number in range.
        if (number.error != NumberText::NumberError::None || text.find('.') != std::string::npos)
            return tr("地址“%1”无效: 地址是 0 到 247 的整数").arg(address.trimmed());
        // Nothing is lost in the cast: the range check has limited the value to 247, and the type
        // holds up to 255.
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
    // The ports are offered as COM numbers, with the device behind each in its tool tip. The box
    // stays editable for device files and network addresses.
    for (const auto& [number, device] : m_support.portMap()) {
        port->addItem(QStringLiteral("COM%1").arg(number));
        port->setItemData(port->count() - 1, QString::fromStdString(PComm::PortAddressText(device)), Qt::ToolTipRole);
    }
    // The first item added to an empty box becomes the current one. Clearing the text keeps that
    // port from being accepted without a choice.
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
        // AddEntry does the adding itself, so an empty answer means that the switch is in the list
        // already and the dialog only has to close.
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
    // All chosen rows are checked before a window is destroyed, so one busy window leaves the
    // whole selection untouched.
    for (const int row : rows) {
        const auto window = m_rowWindows.find(m_model->Row(row).entry.name);
        if (window != m_rowWindows.end() && window->second->window->Busy()) {
            Tell(tr("%1 的整机配置窗口正在工作, 请等它结束后再删除").arg(QString::fromStdString(window->first)));
            return;
        }
    }
    // The windows go before the rows, while each row number still leads to its name. A row without
    // a window erases nothing.
    for (const int row : rows)
        m_rowWindows.erase(m_model->Row(row).entry.name);
    m_model->Remove(rows);
    SetStatus(tr("已删除 %1 台交换机").arg(rows.size()));
}

// --- the work ---

bool frmSite::Busy() const
{
    // True from StartRead until Ended or StopWork drops the worker. A thread that has finished
    // still counts while its results wait in the window's event queue.
    return m_worker != nullptr;
}

QString frmSite::HeldRefusal(const PComm::PortAddress& held)
{
    return tr("主窗口正在使用此端口 (%1): 请先在主窗口关闭串口").arg(QString::fromStdString(PComm::PortAddressText(held)));
}

frmSite::Reach frmSite::ReachOf(const Site::InventoryEntry& entry, bool checkHeld) const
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
        const std::vector<std::string> keys = Site::LineKeys({reach.address, *held}, {reach.map, {}});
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
    // Without profiles Finished finds no differences, so each good read shows as Ok. The compared
    // folder is kept, and a later Write can still use it.
    m_profiles.clear();
    // Finished saves each good read while a backup folder is set, so a plain read must not find
    // one left over.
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
    // Loaded into a local map first: if a file is refused, the profiles of the previous comparison
    // stay as they were.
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

// Fills the map for the given rows and returns an empty text, or lists each file that could not be
// used. It goes on after a bad file, so the operator sees them all at once. On a refusal the map
// may hold some of the profiles, and both callers then drop it.
QString frmSite::LoadProfiles(const QString& folder, const std::vector<int>& rows, std::map<std::string, Device::Config>& profiles) const
{
    QStringList refused;
    for (const int row : rows) {
        const std::string& name = m_model->Row(row).entry.name;
        const QString path = QDir(folder).filePath(QString::fromStdString(name) + QStringLiteral(".json"));
        const LocalFile::Contents file = LocalFile::ReadRegular(path.toStdString(), Profiles::ProfileSizeLimit);
        const Profiles::ProfileRead profile = file.bytes ? Profiles::ReadProfile(*file.bytes) : Profiles::ProfileRead{};
        if (!profile.config) {
            // Two things can fail: reading the file or understanding what it holds. The reason
            // comes from the step that failed.
            const OperatorText::Phrase& reason = file.bytes ? profile.reason : file.reason;
            refused << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                                    QString::fromStdString(OperatorText::InLanguage(reason, WindowText::Translate())));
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
    // The selection comes in no promised order. Sorting makes the question list the switches, and
    // the run take them, in the order of the table.
    std::sort(rows.begin(), rows.end());
    // No selection means the whole list. The question below names each switch before anything is
    // sent.
    if (rows.empty())
        for (int row = 0; row < m_model->rowCount(); ++row)
            rows.push_back(row);
    QString folder = m_comparedFolder;
    // The folder of the last comparison is used without asking, unless it is no longer there.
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
    // Stored only after the operator has agreed. The profiles go with the jobs and not into
    // m_profiles, because a write is judged by its report.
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
    // Opened before the reads begin, so a folder that cannot be used is reported at once and not
    // after all switches were read.
    LocalFile::Folder::Opened opened = LocalFile::Folder::Open(folder.toStdString());
    if (opened.failure != LocalFile::Folder::Failure::None) {
        Tell(tr("无法写入文件夹 %1: %2").arg(QDir::toNativeSeparators(folder), QString::fromStdString(opened.reason)));
        return;
    }
    // With no profiles to compare against, a good read in a backup counts as Ok. The counters
    // below start anew because Ended reports them for this run alone.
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
    // are looked up side by side, not one row after the other.
    std::vector<std::pair<int, Reach>> reached;
    std::vector<PComm::PortAddress> ports;
    std::vector<PComm::PortMap> maps;
    for (const int row : rows) {
        Reach reach = ReachOf(m_model->Row(row).entry, false);
        if (!reach.refusal.isEmpty()) {
            m_model->SetState(row, SiteState::Unreachable, reach.refusal);
            continue;
        }
        ports.push_back(reach.address);
        maps.push_back(reach.map);
        reached.emplace_back(row, std::move(reach));
    }
    const std::optional<PComm::PortAddress> held = m_support.heldPort ? m_support.heldPort() : std::nullopt;
    if (held && !reached.empty()) {
        ports.push_back(*held);
        maps.emplace_back();
    }
    const std::vector<std::string> allKeys = reached.empty() ? std::vector<std::string>() : Site::LineKeys(ports, maps);
    std::vector<Job> jobs;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < reached.size(); ++i) {
        const auto& [row, reach] = reached[i];
        if (held && allKeys[i] == allKeys.back()) {
            m_model->SetState(row, SiteState::Busy, HeldRefusal(*held));
            continue;
        }
        const Site::InventoryEntry& entry = m_model->Row(row).entry;
        std::optional<Device::Config> profile;
        if (const auto found = wanted.find(entry.name); found != wanted.end())
            profile = found->second;
        jobs.push_back({row, entry.name, reach.map, reach.number, reach.address, entry.address.value_or(0), std::move(profile)});
        keys.push_back(allKeys[i]);
        m_model->SetState(row, SiteState::NotRead, tr("等待端口"));
    }
    m_work = work;
    m_runRows = rows;
    if (jobs.empty()) {
        SetStatus(tr("%1: 没有可以连接的交换机").arg(WorkName(work)));
        return;
    }
    m_stop = 0;
    m_pending = jobs.size();
    SetControlsEnabled(false);
    SetStatus((work == Work::Read      ? tr("正在读取 %1 台交换机…")
               : work == Work::Compare ? tr("正在读取并比较 %1 台交换机…")
               : work == Work::Write   ? tr("正在写入 %1 台交换机…")
                                       : tr("正在读取并备份 %1 台交换机…"))
                  .arg(jobs.size()));
    // The scheduler waits for all its jobs on the thread that runs it: a thread of its own, so the window
    // goes on. Each result is handed to the window's thread, where the list changes.
    m_worker.reset(QThread::create([this, jobs = std::move(jobs), keys = std::move(keys)] {
        Site::RunScheduled(keys, 0, [this, &jobs](std::size_t i) {
            const int row = jobs[i].row;
            QMetaObject::invokeMethod(this, [this, row] { Started(row); }, Qt::QueuedConnection);
            const Result result = ReadOne(jobs[i]);
            QMetaObject::invokeMethod(this, [this, result] { Finished(result); }, Qt::QueuedConnection);
        });
    }));
    m_worker->start();
}

// On the switch's thread.
frmSite::Result frmSite::ReadOne(const Job& job)
{
    Result result;
    result.row = job.row;
    result.name = job.name;
    if (PComm::StopFlagSet(&m_stop)) {
        result.outcome = Profiles::Exchange::Outcome::Interrupted;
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
    if (result.openCode != PComm::SIO_OK) {
        result.openText = link.OpenErrorText();
        return result;
    }
    const Profiles::ReadOutcome outcome = Profiles::ReadSwitch(link, job.address, result.config);
    result.outcome = outcome.exchange.outcome;
    result.exceptionCode = outcome.exchange.exceptionCode;
    // A write, as kt540ctl's apply: what the switch holds now decides what is written.
    if (job.wanted && result.outcome == Profiles::Exchange::Outcome::Reply) {
        Profiles::ApplySteps steps;
        steps.stop = &m_stop;
        result.report = Profiles::Apply(link, result.config, *job.wanted, job.address, steps);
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
    // After StopWork no result is due, and a late call must not change the list. The row test
    // keeps an outdated number from reaching at().
    if (m_pending == 0 || row >= m_model->rowCount())
        return;
    m_model->SetState(row, m_work == Work::Write ? SiteState::Writing : SiteState::Reading);
}

// Turns the end of a write into the state to show, and puts the explanation for the tool tip into
// detail.
SiteState frmSite::WriteState(const Profiles::ApplyReport& report, QString& detail)
{
    using End = Profiles::ApplyReport::End;
    using Outcome = Profiles::Exchange::Outcome;
    const std::vector<Profiles::PlannedWrite>& plan = report.plan;
    // Names the planned writes from the first index up to, but not including, the second. An empty
    // range gives "无".
    auto list = [&plan](std::size_t from, std::size_t to) {
        return Profiles::FamilyList(plan, from, to, SwitchWords::Family, tr("无"), QStringLiteral("; "));
    };
    auto value = [](Device::SettingId id, Device::Value held) { return SwitchWords::Value(Device::SettingOf(id), held); };
    switch (report.end) {
    // A single value that cannot be written refuses the whole plan. The report names that change,
    // so it is read only in this case.
    case End::Refused: {
        const Profiles::Change& change = *report.unwritable;
        detail = tr("%1: %2 不能写入交换机。未写入任何数据。").arg(SwitchWords::Cell(change.id, change.port), value(change.id, change.to));
        return SiteState::NotWritten;
    }
    case End::Unchanged:
    case End::DryRun:
        detail = tr("交换机已保存配置文件中的配置: 无需写入");
        return SiteState::Unchanged;
    case End::Stopped: {
        // The plan is split at two points. With 5 writes, 2 confirmed and 3 sent, writes 0 and 1
        // are done, write 2 was sent without confirmation and writes 3 and 4 were not sent. After
        // a stop request the second point moves back to the first, and write 2 counts as not
        // written.
        const std::size_t i = report.confirmed;
        // A write that a stop request ended (the window was being closed) is listed as not written.
        const std::size_t sent = report.failed.outcome == Outcome::Interrupted ? i : report.sent;
        QString why;
        switch (report.failed.outcome) {
        case Outcome::Interrupted:
            why = tr("已中断");
            break;
        case Outcome::NoAnswer:
            // The first write without confirmation is the one that failed, so the index i names it
            // here and in the cases below.
            why = tr("写入%1时交换机没有应答").arg(SwitchWords::Family(plan[i]));
            break;
        case Outcome::DeviceGone:
            why = tr("写入%1时设备已断开").arg(SwitchWords::Family(plan[i]));
            break;
        case Outcome::Exception:
            why = tr("交换机拒绝了写入%1: 异常码 %2 (%3)")
                      .arg(SwitchWords::Family(plan[i]), QString::fromStdString(NumberText::HexByte(report.failed.exceptionCode)),
                           WindowText::Translated("Modbus", ModbusExceptionName(report.failed.exceptionCode)));
            break;
        case Outcome::Reply:
            break;
        }
        detail = why + QStringLiteral("\n")
                 + tr("已写入: %1\n已发送但未确认: %2\n未写入: %3").arg(list(0, i), list(i, sent), list(sent, plan.size()));
        return SiteState::WriteStopped;
    }
    // The writes were all confirmed, yet the row is not shown as Written, because nothing proves
    // what the switch holds now.
    case End::NotReadBack:
        detail = tr("已全部写入, 但核对读取失败: %1").arg(list(0, plan.size()));
        return SiteState::Mismatched;
    case End::Mismatched: {
        QStringList mismatches;
        // Here "to" is the value that was written and "from" the one found in the read back. A
        // missing one is shown as "?".
        for (const Profiles::Change& change : report.mismatches)
            mismatches << tr("%1: 写入 %2, 交换机为 %3")
                              .arg(SwitchWords::Cell(change.id, change.port), value(change.id, change.to),
                                   change.from ? value(change.id, *change.from) : QStringLiteral("?"));
        detail = tr("核对失败:") + QStringLiteral("\n") + mismatches.join(QStringLiteral("\n"));
        return SiteState::Mismatched;
    }
    case End::Verified:
        break;
    }
    detail = tr("已写入并核对: %1").arg(list(0, plan.size()));
    return SiteState::Written;
}

// Runs on the window's thread, once for each job. The open code is judged first, then the outcome
// of the exchange, and only a good read or a write's report reaches the last two branches.
void frmSite::Finished(const Result& result)
{
    using Outcome = Profiles::Exchange::Outcome;
    const int row = result.row;
    // Leaves m_pending alone: at 0 the run has already been given up, and counting down from there
    // would wrap around.
    if (m_pending == 0 || row >= m_model->rowCount())
        return;
    // Results may arrive in another order than the replies did, so the later time is kept.
    m_lastReply = std::max(m_lastReply, result.replied);
    if (result.openCode == PComm::SIO_STOPPED || (result.openCode == PComm::SIO_OK && result.outcome == Outcome::Interrupted)) {
        m_model->SetState(row, SiteState::NotRead, tr("已中断"));
    } else if (result.openCode != PComm::SIO_OK) {
        QString text = WindowText::Translated("PComm", PComm::SioErrorText(result.openCode));
        if (!result.openText.empty())
            text += QStringLiteral(" (%1)").arg(QString::fromStdString(
                OperatorText::TranslateDetail(WindowText::Translate(), "SerialLibrary", result.openText)));
        // A port that another program or window holds is Busy. The other open errors make the row
        // Unreachable.
        m_model->SetState(row, result.openCode == PComm::SIO_INUSE ? SiteState::Busy : SiteState::Unreachable, text);
    } else if (result.outcome == Outcome::NoAnswer) {
        m_model->SetState(row, SiteState::NoAnswer, tr("交换机没有应答: 交换机是否已接好并处于设置模式?"));
    } else if (result.outcome == Outcome::Exception) {
        // The switch did reply here, but with a refusal. It shares the NoAnswer state, and only
        // the detail tells the two apart.
        m_model->SetState(row, SiteState::NoAnswer,
                          tr("交换机拒绝了读取: 异常码 %1 (%2)")
                              .arg(QString::fromStdString(NumberText::HexByte(result.exceptionCode)),
                                   WindowText::Translated("Modbus", ModbusExceptionName(result.exceptionCode))));
    } else if (result.outcome == Outcome::DeviceGone) {
        m_model->SetState(row, SiteState::Unreachable, tr("设备已断开"));
    } else if (result.report) {
        QString detail;
        const SiteState state = WriteState(*result.report, detail);
        // The configuration read after the write is used only if that read got a reply. Otherwise
        // the row keeps what was read before the write, which may no longer be what the switch
        // holds.
        const Device::Config& holds = result.report->ReadBack() && result.report->readBack.exchange.outcome == Outcome::Reply
                                          ? result.report->after
                                          : result.config;
        // Two calls, in this order: SetRead stores the configuration and the time but clears the
        // detail, which SetState then adds.
        m_model->SetRead(row, state, holds, QDateTime::currentDateTime());
        m_model->SetState(row, state, detail);
    } else {
        const auto profile = m_profiles.find(result.name);
        // A switch without a profile counts 0 differences and shows as Ok. With 3 settings that
        // differ it becomes Differs with the count 3.
        const int differences = profile == m_profiles.end() ? 0 : static_cast<int>(Profiles::Differences(result.config, profile->second).size());
        m_model->SetRead(row, differences > 0 ? SiteState::Differs : SiteState::Ok, result.config, QDateTime::currentDateTime(), differences);
        if (m_backupFolder) {
            const std::string file = result.name + ".json";
            // Saved as soon as its read is in, so one switch that fails does not hold up the
            // others. A file that cannot be written is noted for Ended, and the row still counts
            // as read.
            const LocalFile::Replacement written = m_backupFolder->Replace(file, Profiles::WriteProfile(result.config));
            if (written.failure == LocalFile::Replacement::Failure::None)
                ++m_backedUp;
            else
                m_backupFailures << QStringLiteral("%1: %2").arg(QString::fromStdString(m_backupFolder->PathOf(file)), QString::fromStdString(written.reason));
        }
    }
    // Failed and interrupted jobs count down as well, so the run ends whatever became of its
    // switches.
    if (--m_pending == 0)
        Ended();
}

void frmSite::Ended()
{
    if (m_worker) {
        // The last result is posted just before its thread is done, so the worker may still be
        // running for a moment. It has to end before it is deleted.
        m_worker->wait();
        m_worker.reset();
    }
    SetControlsEnabled(true);
    if (m_work == Work::Write) {
        int written = 0;
        int unchanged = 0;
        int failed = 0;
        // Only the rows of this run are counted, because a write may cover a selection and the
        // others keep the state of earlier work. If 5 rows give 3 Written and 1 Unchanged, 1 is
        // reported as not finished.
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
    // These kinds of work cover the whole list, so all rows are counted. The ones that are neither
    // Ok nor Differs, such as Busy or NoAnswer, go under "未读取".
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
        // Dropped with the run that used it, so later reads are not saved into it.
        m_backupFolder.reset();
    }
    SetStatus(text);
    // Sent last, when the buttons, the status and Busy() already show the finished run.
    emit WorkEnded();
}

// Ends a run early and returns only when its thread is done. The wait holds up the window's
// thread, but the jobs post their results without waiting for it, so neither blocks the other.
void frmSite::StopWork()
{
    if (!m_worker)
        return;
    PComm::SetStopFlag(m_stop);
    m_worker->wait();
    if (m_work == Work::Write) {
        // What each switch got is shown: the results the threads handed over are taken now.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        // Taking the last result has called Ended, which drops the worker and reports the run.
        // Nothing is left to undo then.
        if (!m_worker)
            return;
    }
    m_worker.reset();
    // The results that the threads handed over and the window has not taken yet belong to no work now.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // Rows that were waiting or in work get no result any more, so they are marked as interrupted.
    // Rows that had finished keep their state.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->Row(row).state == SiteState::Reading || m_model->Row(row).state == SiteState::Writing
            || m_model->Row(row).state == SiteState::NotRead)
            m_model->SetState(row, SiteState::NotRead, tr("已中断"));
    // Makes Started and Finished ignore a call that still arrives.
    m_pending = 0;
    m_backupFolder.reset();
    SetControlsEnabled(true);
}

// Keeps one window for each switch name, so opening a row again brings up the same window with
// what it holds. Returns null when the row does not exist or no library could be made.
frmWholeSwitch* frmSite::OpenRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    const Site::InventoryEntry& entry = m_model->Row(row).entry;
    // The lookup creates an empty slot for a new name. It is erased again if no library comes
    // back, since the loops over m_rowWindows use each entry without a test for null.
    auto& slot = m_rowWindows[entry.name];
    if (!slot) {
        // A refusal is not looked at here: the window opens even while the port is in use, and
        // PortToLend gives the reason when work is started.
        const Reach reach = ReachOf(entry);
        std::unique_ptr<PComm::SerialLibrary> library = m_support.makeLibrary(reach.map);
        if (!library) {
            m_rowWindows.erase(entry.name);
            Tell(tr("无法连接 %1: 没有可用的串口库").arg(QString::fromStdString(entry.name)));
            return nullptr;
        }
        slot = std::make_unique<RowPort>(*this, entry.name, std::move(library));
        slot->window->setWindowTitle(tr("整机配置 - %1").arg(QString::fromStdString(entry.name)));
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
    // Only asks the windows to stop. The caller has to check WholeSwitchBusy again before it
    // destroys them.
    for (auto& [name, row] : m_rowWindows)
        row->window->Interrupt();
}

void frmSite::closeEvent(QCloseEvent* event)
{
    // A "整机配置" window of a switch works on its port: it stops at its next wait; the site closes after.
    if (WholeSwitchBusy()) {
        InterruptWholeSwitches();
        event->ignore();
        // The close is tried again after 50 ms, and again after that until no window is busy. The
        // event loop runs in between, so the windows can finish their work.
        QTimer::singleShot(50, this, &QWidget::close);
        return;
    }
    // The site's own run is ended here with a wait, not with a retry as above. The row windows are
    // closed after it, so they do not stay open without the site.
    StopWork();
    for (auto& [name, row] : m_rowWindows)
        row->window->close();
    event->accept();
}
