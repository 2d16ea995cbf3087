#include <wholeswitch/wholeswitch.h>

#include <windowkit/filedialogs.h>
#include <windowkit/linecheckwords.h>
#include <wholeswitch/linetimingdialog.h>
#include <windowkit/messages.h>
#include <wholeswitch/wholeswitchtable.h>
#include <windowkit/windowtext.h>

#include <platform/localfile.h>
#include <profiles/apply.h>
#include <profiles/link.h>
#include <profiles/plan.h>
#include <profiles/powerup.h>
#include <profiles/profile.h>
#include <profiles/readback.h>
#include <protocol/modbus.h>
#include <serial/portaddress.h>
#include <text/numbertext.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using namespace Device;

// The most lines of the status shown at once; a longer one (what an interrupted write did and did not
// write) scrolls within them.
constexpr int StatusLines = 4;
// A cell whose value the switch does not hold.
const QString DiffersStyle = QStringLiteral("background-color: #ffe08a;");

// The readings, named as the main window names them (in the window's own context).
const char* const TemperatureWords = QT_TRANSLATE_NOOP("frmWholeSwitch", "实时温度");
const char* const ModuleTemperatureWords = QT_TRANSLATE_NOOP("frmWholeSwitch", "模块温度");
const char* const DeviceIdWords = QT_TRANSLATE_NOOP("frmWholeSwitch", "硬件随机编号");
const char* const EnterParameter = QT_TRANSLATE_NOOP("CommandCatalogue", "请先输入参数");


// Runs the event loop for that long: the windows repaint and timers tick while a reply is awaited.
void WaitWithEvents(std::uint32_t ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(ms));
    loop.exec();
}

bool HasValues(const Config& config)
{
    for (const auto& setting : config.values)
        for (const auto& value : setting)
            if (value)
                return true;
    return false;
}

// The list entries a list editor has by itself; entries after them stand for values the lists lack.
constexpr const char* StandardEntries = "standardEntries";
// The tooltip of a cell whose value the switch holds (a number cell's range).
constexpr const char* PlainToolTip = "plainToolTip";

} // namespace

frmWholeSwitch::frmWholeSwitch(PortHolder& holder, PComm::SerialLibrary& library, TickSource& ticks, QWidget* parent)
    : QWidget(parent)
    , m_holder(holder)
    , m_library(library)
    , m_ticks(ticks)
    , m_pause(WaitWithEvents)
{
    setObjectName(QStringLiteral("frmWholeSwitch"));
    setWindowTitle(tr("整机配置"));
    BuildLayout();
    ShowAll();
    SetStatus(tr("请先在主窗口打开串口并进入设置, 然后点击“全部读取”"));
}

frmWholeSwitch::~frmWholeSwitch() = default;

void frmWholeSwitch::Introduce(const QString& text)
{
    SetStatus(text);
}

void frmWholeSwitch::SetWorkLog(WorkLog log)
{
    m_log = std::move(log);
}

void frmWholeSwitch::SetPause(std::function<void(std::uint32_t)> pause)
{
    m_pause = std::move(pause);
}

void frmWholeSwitch::BuildLayout()
{
    PortTableWords words;
    words.setting = SwitchWords::Setting;
    words.port = SwitchWords::Port;
    words.value = SwitchWords::Value;
    words.difference = [this](const QString& held, const QString& wanted) { return DifferenceWords(held, wanted); };
    words.range = [this](const Range& range) { return tr("%1 到 %2").arg(range.min).arg(range.max); };
    words.finding = LineWords::InCell;
    words.mark = LineWords::Mark;
    m_cells = new PortTableModel(m_table, m_switch, words, this);
    // An edit in a cell may change what the check finds in the port's other cells.
    connect(m_cells, &QAbstractItemModel::dataChanged, this, [this] {
        if (!m_rechecking)
            Recheck();
    });
    tblPorts = new PortTableView(this);
    tblPorts->setObjectName(QStringLiteral("tblPorts"));
    tblPorts->setModel(m_cells);
    tblPorts->setItemDelegate(new PortTableDelegate(
        words, [this](SettingId id, int port, const QString& text) { NumberEntered(id, port, text); }, tblPorts));
    tblPorts->setAccessibleName(tr("端口参数"));
    tblPorts->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tblPorts->horizontalHeader()->setStretchLastSection(true);
    tblPorts->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tblPorts->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Every port's row stays in view whatever else the window shows: the table's height is its least.
    tblPorts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto readOnly = [this](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setReadOnly(true);
        return box;
    };
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* shown = new QLabel(text, this);
        shown->setBuddy(buddy);
        return shown;
    };
    txtTemperature = readOnly("txtTemperature");
    txtModuleTemperature = readOnly("txtModuleTemperature");
    txtDeviceId = readOnly("txtDeviceId");
    // Beneath the table, two fields a row, each with its label before it: an editor for each switch-wide
    // setting of the device model, in its order, then the readings from a row of their own.
    struct Field
    {
        QWidget* widget;
        QString label;
    };
    std::vector<Field> fields;
    for (const Setting& setting : SwitchWideSettings())
        fields.push_back({MakeEditor(setting), SwitchWords::Setting(setting.id)});
    const std::size_t settingFields = fields.size();
    fields.push_back({txtTemperature, tr(TemperatureWords)});
    fields.push_back({txtModuleTemperature, tr(ModuleTemperatureWords)});
    fields.push_back({txtDeviceId, tr(DeviceIdWords)});
    constexpr int FieldsPerRow = 2;
    auto* grid = new QGridLayout;
    int row = 0;
    int column = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i == settingFields && column != 0) {
            ++row;
            column = 0;
        }
        grid->addWidget(label(fields[i].label, fields[i].widget), row, 2 * column);
        grid->addWidget(fields[i].widget, row, 2 * column + 1);
        if (++column == FieldsPerRow) {
            ++row;
            column = 0;
        }
    }

    auto button = [this](const QString& text, const char* name, void (frmWholeSwitch::*handler)()) {
        auto* made = new QPushButton(text, this);
        made->setObjectName(QString::fromLatin1(name));
        if (handler)
            connect(made, &QPushButton::clicked, this, handler);
        return made;
    };
    cmdReadAll = button(tr("全部读取"), "cmdReadAll", &frmWholeSwitch::ReadAll);
    cmdWrite = button(tr("写入"), "cmdWrite", &frmWholeSwitch::WriteChanges);
    cmdOpenProfile = button(tr("打开…"), "cmdOpenProfile", &frmWholeSwitch::OpenProfile);
    cmdSaveProfile = button(tr("另存为…"), "cmdSaveProfile", &frmWholeSwitch::SaveProfile);
    cmdLineTiming = button(tr("线路时间…"), "cmdLineTiming", nullptr);
    connect(cmdLineTiming, &QPushButton::clicked, this, [this] { ShowLineTiming(); });
    cmdWaitPowerUp = button(tr("等待上电…"), "cmdWaitPowerUp", &frmWholeSwitch::WaitForPowerUp);
    cmdWaitPowerUp->setToolTip(tr("反复发送“进入设置”, 直到交换机上电后应答, 然后全部读取"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdReadAll, cmdWrite, cmdOpenProfile, cmdSaveProfile, cmdLineTiming, cmdWaitPowerUp})
        buttons->addWidget(b);
    buttons->addStretch();

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* status = new QScrollArea(this);
    status->setObjectName(QStringLiteral("scrStatus"));
    status->setWidget(lblStatus);
    status->setWidgetResizable(true);
    status->setFrameShape(QFrame::NoFrame);
    status->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    status->setMaximumHeight(StatusLines * lblStatus->fontMetrics().lineSpacing() + 2 * lblStatus->margin());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tblPorts);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(status);
    layout->addStretch();
    // The first thing to do in the window; the read-only readings take no focus from it.
    cmdReadAll->setFocus();
}

// The editor of a switch-wide setting, beneath the table.
QWidget* frmWholeSwitch::MakeEditor(const Setting& setting)
{
    QWidget* editor = nullptr;
    const SettingId id = setting.id;
    if (setting.kind == ValueKind::Index) {
        auto* list = new QComboBox(this);
        for (int index = 0; index < EntriesOf(setting); ++index)
            list->addItem(SwitchWords::Value(setting, static_cast<Value>(index)), QVariant::fromValue<qulonglong>(index));
        list->setProperty(StandardEntries, list->count());
        connect(list, &QComboBox::currentIndexChanged, this, [this, id] { ListChosen(id); });
        editor = list;
    } else {
        auto* box = new QLineEdit(this);
        const Range range = RangeOf(setting);
        box->setProperty(PlainToolTip, tr("%1 到 %2").arg(range.min).arg(range.max));
        connect(box, &QLineEdit::editingFinished, this, [this, id, box] { NumberEntered(id, 0, box->text()); });
        editor = box;
    }
    editor->setObjectName(QStringLiteral("%1_0").arg(QString::fromLatin1(setting.jsonKey)));
    editor->setAccessibleName(SwitchWords::Setting(id));
    m_editors[static_cast<std::size_t>(id)] = editor;
    return editor;
}

QWidget* frmWholeSwitch::Editor(SettingId id) const
{
    return m_editors[static_cast<std::size_t>(id)];
}

QString frmWholeSwitch::CellText(SettingId id, int port) const
{
    if (SettingOf(id).perPort)
        return m_cells->Cell(id, port).data().toString();
    if (const auto* list = qobject_cast<const QComboBox*>(Editor(id)))
        return list->currentText();
    return qobject_cast<const QLineEdit*>(Editor(id))->text();
}

QString frmWholeSwitch::DifferenceWords(const QString& held, const QString& wanted) const
{
    return OutcomeWords::Difference(held, wanted);
}

bool frmWholeSwitch::CellDiffers(SettingId id, int port) const
{
    return HeldDiffers(m_table, m_switch, id, port);
}

QString frmWholeSwitch::StatusText() const
{
    return lblStatus->text();
}

void frmWholeSwitch::SetStatus(const QString& text)
{
    lblStatus->setText(text);
}

void frmWholeSwitch::Tell(const QString& text)
{
    Messages::Show(this, text, QMessageBox::Warning);
}

// --- the table ---

void frmWholeSwitch::ShowValue(SettingId id, int port)
{
    const Setting& setting = SettingOf(id);
    if (setting.perPort) {
        const QModelIndex cell = m_cells->Cell(id, port);
        emit m_cells->dataChanged(cell, cell);
        return;
    }
    const auto& value = m_table.at(id, 0);
    m_showing = true;
    if (auto* list = qobject_cast<QComboBox*>(Editor(id))) {
        const int standard = list->property(StandardEntries).toInt();
        while (list->count() > standard)
            list->removeItem(list->count() - 1);
        int index = -1;
        if (value) {
            index = list->findData(QVariant::fromValue<qulonglong>(*value));
            if (index < 0) { // a value the switch or a profile may hold but the lists lack
                list->addItem(SwitchWords::Value(setting, *value), QVariant::fromValue<qulonglong>(*value));
                index = list->count() - 1;
            }
        }
        list->setCurrentIndex(index);
    } else if (auto* box = qobject_cast<QLineEdit*>(Editor(id))) {
        box->setText(value ? SwitchWords::Value(setting, *value) : QString());
    }
    m_showing = false;
    Recheck();
}

// A switch-wide editor whose value the switch does not hold: coloured, and its tool tip and accessible
// description say both values (the port table marks its own cells). One the line check finds fault with
// carries the finding's mark (in a number entry, at its end; in a list, on its entry) and says why.
void frmWholeSwitch::Mark(SettingId id)
{
    QWidget* editor = Editor(id);
    if (!editor) // a per-port setting: the table marks its cells
        return;
    const bool differs = CellDiffers(id, 0);
    QStringList words;
    if (differs)
        words << DifferenceWords(SwitchWords::Value(SettingOf(id), *m_switch.at(id, 0)), SwitchWords::Value(SettingOf(id), *m_table.at(id, 0)));
    std::optional<LineCheck::Level> worst;
    for (const LineCheck::Finding& finding : m_check.findings)
        if (finding.setting == id && !SettingOf(id).perPort) {
            worst = std::max(worst.value_or(finding.level), finding.level);
            words << LineWords::InCell(finding);
        }
    const QString description = words.join(QLatin1Char('\n'));
    editor->setStyleSheet(differs ? DiffersStyle : QString());
    editor->setToolTip(description.isEmpty() ? editor->property(PlainToolTip).toString() : description);
    editor->setAccessibleDescription(description);
    editor->setProperty("differs", differs);
    editor->setProperty("finding", worst ? QVariant(static_cast<int>(*worst)) : QVariant());
    if (auto* box = qobject_cast<QLineEdit*>(editor)) {
        QAction*& mark = m_findingMarks[static_cast<std::size_t>(id)];
        if (worst && !mark)
            mark = box->addAction(QIcon(), QLineEdit::TrailingPosition);
        if (mark) {
            mark->setIcon(worst ? LineWords::Mark(*worst) : QIcon());
            mark->setToolTip(description);
            mark->setVisible(worst.has_value());
        }
    } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
        for (int entry = 0; entry < list->count(); ++entry)
            list->setItemIcon(entry, worst && entry == list->currentIndex() ? LineWords::Mark(*worst) : QIcon());
    }
}

void frmWholeSwitch::Recheck()
{
    const QScopedValueRollback<bool> rechecking(m_rechecking, true);
    m_check = LineCheck::CheckConfig(m_table, m_budgetOptions);
    m_cells->SetFindings(m_check.findings);
    m_cells->Refresh();
    for (const Setting& setting : Settings())
        if (!setting.perPort && Editor(setting.id))
            Mark(setting.id);
    if (m_lineTiming)
        m_lineTiming->SetConfig(m_table);
}

LineTimingDialog* frmWholeSwitch::ShowLineTiming()
{
    if (!m_lineTiming) {
        m_lineTiming = new LineTimingDialog(this);
        connect(m_lineTiming, &LineTimingDialog::OptionsChanged, this, [this] {
            m_budgetOptions = m_lineTiming->Options();
            Recheck();
        });
    }
    m_lineTiming->SetConfig(m_table);
    m_lineTiming->show();
    m_lineTiming->raise();
    m_lineTiming->activateWindow();
    return m_lineTiming;
}

void frmWholeSwitch::ShowAll()
{
    for (const Setting& setting : Settings())
        if (!setting.perPort)
            ShowValue(setting.id, 0);
    Recheck();
    ShowReadings();
}

void frmWholeSwitch::ShowReadings()
{
    auto temperature = [this](const std::optional<std::int16_t>& tenths) {
        if (!tenths)
            return QString();
        return *tenths == TemperatureErrorMark ? tr("错误") : QString::fromStdString(NumberText::TenthsText(*tenths));
    };
    const Readings& readings = m_switch.readings;
    txtTemperature->setText(temperature(readings.temperature));
    txtModuleTemperature->setText(temperature(readings.moduleTemperature));
    txtDeviceId->setText(readings.deviceId ? QString::number(*readings.deviceId) : QString());
}

void frmWholeSwitch::ListChosen(SettingId id)
{
    if (m_showing)
        return;
    const auto* list = qobject_cast<QComboBox*>(Editor(id));
    if (list->currentIndex() < 0)
        return;
    m_table.at(id, 0) = static_cast<Value>(list->currentData().toULongLong());
    Recheck();
}

// A number is taken as the main window takes one: a sign and a fraction may come with it, and a text that
// is no number in the setting's range is refused with the main window's message; the cell keeps its value.
void frmWholeSwitch::NumberEntered(SettingId id, int port, const QString& text)
{
    // The message box takes the focus from the editor, which would hand in the same text again.
    if (m_entering)
        return;
    const QScopedValueRollback<bool> entering(m_entering, true);
    const Setting& setting = SettingOf(id);
    auto& cell = m_table.at(id, port);
    if (cell && text == SwitchWords::Value(setting, *cell))
        return;
    if (text.trimmed().isEmpty()) {
        if (!cell)
            return;
        ShowValue(id, port);
        Messages::Show(this, QCoreApplication::translate("CommandCatalogue", EnterParameter) + QStringLiteral("\r\n"));
        return;
    }
    const Range range = RangeOf(setting);
    const NumberText::ParsedNumber number = NumberText::ReadNumber(text.toStdString(), range.min, range.max);
    const ParsedValue value = number.error == NumberText::NumberError::None ? CheckNumber(setting, number.value) : ParsedValue{};
    if (!value.value) {
        ShowValue(id, port);
        Messages::Show(this, QString::fromStdString(NumberText::RangeMessage(range.min, range.max, WindowText::Translate()))
                                 + QStringLiteral("\r\n"));
        return;
    }
    cell = *value.value;
    ShowValue(id, port);
}

// --- the work on the switch ---

void frmWholeSwitch::SetControlsEnabled(bool enabled)
{
    for (QWidget* control : {static_cast<QWidget*>(tblPorts), static_cast<QWidget*>(cmdReadAll),
                             static_cast<QWidget*>(cmdWrite), static_cast<QWidget*>(cmdOpenProfile),
                             static_cast<QWidget*>(cmdSaveProfile), static_cast<QWidget*>(cmdLineTiming),
                             static_cast<QWidget*>(cmdWaitPowerUp)})
        control->setEnabled(enabled);
    for (const Setting& setting : SwitchWideSettings())
        Editor(setting.id)->setEnabled(enabled);
}

bool frmWholeSwitch::StartWork(Profiles::Link& link)
{
    if (m_busy)
        return false;
    const PortHolder::Port port = m_holder.LendPort();
    if (port.number == 0) {
        Tell(port.refusal);
        return false;
    }
    m_busy = true;
    m_interrupted = 0;
    // Disabled controls lose the focus; it returns where it was when the work ends.
    m_focusBeforeWork = focusWidget();
    SetControlsEnabled(false);
    Profiles::LinkSettings settings;
    settings.port = port.number;
    m_address = port.address;
    settings.address = m_address;
    link.Adopt(settings);
    link.trace = [this](Profiles::Direction direction, const Module1::ByteArray& frame) {
        if (m_log.frame)
            m_log.frame(direction == Profiles::Direction::Sent, frame);
    };
    return true;
}

void frmWholeSwitch::EndWork()
{
    m_holder.TakePortBack();
    SetControlsEnabled(true);
    if (m_focusBeforeWork)
        m_focusBeforeWork->setFocus();
    m_busy = false;
    if (m_closeWhenDone) {
        m_closeWhenDone = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

// Reads the whole switch into `read`. An error text, or empty.
QString frmWholeSwitch::ReadSwitchInto(Profiles::Link& link, Config& read, const QString& what)
{
    return TakeRead(Profiles::ReadSwitch(link, m_address, read), read, what);
}

// What was read is taken as the switch's, also when not all of it was. An error text, or empty.
QString frmWholeSwitch::TakeRead(const Profiles::ReadOutcome& outcome, const Config& read, const QString& what)
{
    TakeSwitch(read);
    m_fellBack = outcome.fellBack;
    return OutcomeWords::Read(outcome, what);
}

void frmWholeSwitch::TakeSwitch(const Config& read)
{
    for (const Setting& setting : Settings())
        for (int port = 0; port < PortsOf(setting); ++port)
            if (const auto& value = read.at(setting.id, port))
                m_switch.at(setting.id, port) = value;
    const Readings& r = read.readings;
    if (r.temperature)
        m_switch.readings.temperature = r.temperature;
    if (r.moduleTemperature)
        m_switch.readings.moduleTemperature = r.moduleTemperature;
    if (r.deviceId)
        m_switch.readings.deviceId = r.deviceId;
    m_table.readings = m_switch.readings;
    m_switchRead = true;
}

void frmWholeSwitch::ReadAll()
{
    Profiles::Link link(m_library, m_ticks, m_pause, &m_interrupted);
    if (!StartWork(link))
        return;
    ReadWhole(link, QString());
}

void frmWholeSwitch::ReadWhole(Profiles::Link& link, const QString& before)
{
    const auto status = [&before](const QString& text) { return before.isEmpty() ? text : before + QLatin1Char('\n') + text; };
    SetStatus(status(tr("正在读取整机配置…")));
    Config read;
    const QString error = ReadSwitchInto(link, read, tr("整机读取"));
    EndWork();
    // The table takes what was read; a cell that was not read keeps what it showed.
    for (const Setting& setting : Settings())
        for (int port = 0; port < PortsOf(setting); ++port)
            if (const auto& value = read.at(setting.id, port))
                m_table.at(setting.id, port) = value;
    ShowAll();
    if (!error.isEmpty()) {
        SetStatus(status(error));
        // Interrupted: a window is being closed, and the monitor holds every frame that went out.
        if (!m_interrupted)
            Tell(error);
        return;
    }
    SetStatus(status(m_fellBack ? tr("已读取整机配置 (交换机拒绝一次读取全部, 已逐项读取)") : tr("已读取整机配置")));
}

// What a write came to: an error text that says what was written and what not, or empty with `done` set
// to the status of the success. The switch's values as the reads before and after the writes found them
// are the switch's.
QString frmWholeSwitch::WriteReport(const Profiles::ApplyReport& report, QString& done)
{
    TakeRead(report.readBefore, report.before, {});
    if (report.ReadBack())
        TakeRead(report.readBack, report.after, {});
    const OutcomeWords::ReportWords words = OutcomeWords::WriteReport(report, OutcomeWords::Wanted::Table);
    if (!words.done)
        return words.text;
    done = words.text;
    return {};
}

void frmWholeSwitch::WriteChanges()
{
    if (m_busy)
        return;
    if (!HasValues(m_table)) {
        Tell(tr("表中没有数值: 请先全部读取或打开配置文件"));
        return;
    }
    if (!ErrorsAllowWrite())
        return;
    Profiles::Link link(m_library, m_ticks, m_pause, &m_interrupted);
    if (!StartWork(link))
        return;
    SetStatus(tr("正在写入…"));
    QString result;
    // As kt540ctl apply: what the switch holds now decides what is written.
    Profiles::ApplySteps steps;
    steps.stop = &m_interrupted;
    const QString error = WriteReport(Profiles::ReadAndApply(link, m_table, m_address, steps), result);
    EndWork();
    ShowAll();
    if (!error.isEmpty()) {
        SetStatus(error);
        // Interrupted: a window is being closed, and the monitor holds every frame that went out.
        if (!m_interrupted)
            Tell(error);
        return;
    }
    SetStatus(result);
}

// A table with an error in it (a line no Modbus master can use, a value the switch cannot be given) is
// written only when the operator, told each error, still wants it.
bool frmWholeSwitch::ErrorsAllowWrite()
{
    QStringList errors;
    for (const LineCheck::Finding& finding : m_check.findings)
        if (finding.level == LineCheck::Level::Error)
            errors << LineWords::Listed(finding);
    if (errors.isEmpty())
        return true;
    const QString question = tr("表中的配置有 %n 个错误:", nullptr, static_cast<int>(errors.size())) + QLatin1Char('\n')
                             + errors.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + tr("仍要写入交换机吗?");
    if (Messages::Ask(this, question, tr("写入")))
        return true;
    SetStatus(tr("未写入: 表中的配置有错误"));
    return false;
}

// --- the wait for power-up ---

void frmWholeSwitch::WaitForPowerUp()
{
    Profiles::Link link(m_library, m_ticks, m_pause, &m_interrupted);
    if (!StartWork(link))
        return;
    m_waitCancelled = false;
    const std::uint32_t limit = Profiles::PowerUpWaitLimitMs;
    const auto asked = [](std::uint32_t leftMs) {
        return tr("请给交换机上电; 若已上电, 请先断电再上电。\n正在反复发送“进入设置”, 交换机应答后即全部读取。\n还剩 %1 秒")
            .arg((leftMs + 999) / 1000);
    };
    QProgressDialog progress(asked(limit), tr("取消"), 0, static_cast<int>(limit / 1000), this);
    progress.setObjectName(QStringLiteral("dlgPowerUp"));
    progress.setWindowTitle(tr("等待上电"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    connect(&progress, &QProgressDialog::canceled, this, [this] {
        m_waitCancelled = true;
        Interrupt();
    });
    progress.show();
    SetStatus(tr("正在等待上电…"));

    // The monitor gets the first try, then, with the acknowledgement, how many followed: not a line a try.
    int followed = 0;
    bool firstSent = false;
    const auto trace = link.trace;
    link.trace = [&](Profiles::Direction direction, const Module1::ByteArray& frame) {
        if (direction == Profiles::Direction::Sent) {
            if (firstSent)
                ++followed;
            else
                trace(direction, frame);
            firstSent = true;
            return;
        }
        if (m_log.note)
            m_log.note(tr("进入设置: 第一次之后又发送了 %n 次, 交换机应答:", nullptr, followed));
        trace(direction, frame);
    };
    const Profiles::PowerUpWait wait = Profiles::WaitForPowerUp(
        link, m_ticks, m_address, limit, &m_interrupted, [&](const Profiles::PowerUpTry& attempt) {
            // Cancelled other than by its button (QProgressDialog::cancel) too.
            if (progress.wasCanceled()) {
                m_waitCancelled = true;
                Interrupt();
            }
            progress.setValue(static_cast<int>(attempt.elapsedMs / 1000));
            progress.setLabelText(asked(attempt.leftMs));
        });
    link.trace = trace;
    progress.hide();

    using End = Profiles::PowerUpWait::End;
    const QString sent = tr("进入设置: 第一次之后又发送了 %n 次", nullptr, followed);
    QString outcome;
    switch (wait.end) {
    case End::Acknowledged:
        ReadWhole(link, sent + tr(", 交换机已应答, 已进入设置模式"));
        return;
    case End::Stopped:
        outcome = sent + (m_waitCancelled ? tr(", 已取消") : tr(", 已中断"));
        break;
    case End::TimedOut:
        outcome = sent + tr(", %1 秒内没有应答: 交换机是否已接好并已重新上电?").arg(limit / 1000);
        break;
    case End::Failed:
        outcome = sent + QStringLiteral(", ") + OutcomeWords::Exchange(wait.last, tr("进入设置"));
        break;
    }
    if (m_log.note)
        m_log.note(outcome);
    EndWork();
    SetStatus(outcome);
    if (wait.end == End::TimedOut || wait.end == End::Failed)
        Tell(outcome);
}

// --- profiles ---

void frmWholeSwitch::OpenProfile()
{
    if (m_busy)
        return;
    const QString folder = FileDialogs::StartFolder(m_profileFolder);
    const QString path = FileDialogs::AskOpenFileName(this, {tr("打开配置"), folder, tr("配置文件 (*.json);;所有文件 (*)")});
    if (path.isEmpty())
        return;
    m_profileFolder = QFileInfo(path).absolutePath();
    const QString shownPath = QDir::toNativeSeparators(path);
    const LocalFile::Contents file = LocalFile::ReadRegular(path.toStdString(), Profiles::ProfileSizeLimit);
    if (!file.bytes) {
        Tell(OutcomeWords::ProfileRefusal(shownPath, file.reason));
        return;
    }
    const Profiles::ProfileRead profile = Profiles::ReadProfile(*file.bytes);
    if (!profile.config) {
        Tell(OutcomeWords::ProfileRefusal(shownPath, profile.reason));
        return;
    }
    // A setting or port the profile leaves out keeps what the table shows.
    int differing = 0;
    for (const Setting& setting : Settings())
        for (int port = 0; port < PortsOf(setting); ++port)
            if (const auto& value = profile.config->at(setting.id, port)) {
                m_table.at(setting.id, port) = value;
                differing += CellDiffers(setting.id, port) ? 1 : 0;
            }
    ShowAll();
    SetStatus(m_switchRead ? tr("已打开 %1: %2 项与交换机不同 (已标出)").arg(shownPath).arg(differing)
                           : tr("已打开 %1 (尚未读取交换机, 无法比较)").arg(shownPath));
}

void frmWholeSwitch::SaveProfile()
{
    if (m_busy)
        return;
    if (!HasValues(m_table)) {
        Tell(tr("表中没有数值: 请先全部读取或打开配置文件"));
        return;
    }
    const QString folder = FileDialogs::StartFolder(m_profileFolder);
    const QString name = QStringLiteral("kt540-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))
                         + QStringLiteral(".json");
    const QString path = FileDialogs::AskSaveFileName(this, {tr("另存为"), QDir(folder).filePath(name),
                                                             tr("配置文件 (*.json);;所有文件 (*)")});
    if (path.isEmpty())
        return;
    m_profileFolder = QFileInfo(path).absolutePath();
    const QString shownPath = QDir::toNativeSeparators(path);
    if (const auto refusal = LocalFile::ReplaceRefusal(path.toStdString())) {
        Tell(tr("保存配置失败: %1\n%2").arg(shownPath, QString::fromStdString(OperatorText::InLanguage(*refusal, WindowText::Translate()))));
        return;
    }
    using Failure = LocalFile::Replacement::Failure;
    const LocalFile::Replacement written = LocalFile::ReplaceWhole(path.toStdString(), Profiles::WriteProfile(m_table));
    if (written.failure != Failure::None) {
        // The words the monitor's "保存记录…" uses for the same failures.
        const char* what = written.failure == Failure::Create     ? QT_TRANSLATE_NOOP("frmWholeSwitch", "无法创建文件")
                           : written.failure == Failure::DiskFull ? QT_TRANSLATE_NOOP("frmWholeSwitch", "磁盘空间不足")
                                                                  : QT_TRANSLATE_NOOP("frmWholeSwitch", "写入失败");
        Tell(tr("保存配置失败: %1\n%2").arg(shownPath, tr(what) + QStringLiteral(" (%1)").arg(QString::fromStdString(written.reason))));
        return;
    }
    SetStatus(tr("已保存: %1").arg(shownPath));
}

// Esc, which no control of the window takes for itself (a cell's editor takes it to leave the cell),
// closes the window as a dialog closes.
void frmWholeSwitch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmWholeSwitch::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        // The work stops at its next wait and gives the port back; the window closes then.
        Interrupt();
        m_closeWhenDone = true;
        event->ignore();
        return;
    }
    event->accept();
}
