#include <wholeswitch/linetimingdialog.h>

#include <windowkit/linecheckwords.h>
#include <wholeswitch/wholeswitch.h>
#include <windowkit/windowtext.h>

#include <text/numbertext.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using LineCheck::Finding;
using LineCheck::Rule;

namespace {

// Where the dialog's per-port table draws a finding: the silence, the character or the rate.
int PortColumnOf(const Finding& finding)
{
    switch (finding.rule) {
    case Rule::SilenceBelowT15:
    case Rule::SilenceBelowT35:
        return LineTimingDialog::SilenceColumn;
    case Rule::Unwritable:
        return finding.setting == Device::SettingId::Baud ? LineTimingDialog::RateColumn : LineTimingDialog::BitsColumn;
    case Rule::DataBitsNotModbus:
    case Rule::SevenDataBits:
    case Rule::TenBitCharacter:
        return LineTimingDialog::BitsColumn;
    case Rule::NegativeSlaveTimeout:
    case Rule::ZeroSlaveTimeout:
    case Rule::ResponseOverTimeout:
        break;
    }
    return -1;
}

QTableWidget* MakeTable(QWidget* parent, const char* name, int rows, const QStringList& columns)
{
    auto* table = new QTableWidget(rows, static_cast<int>(columns.size()), parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setTabKeyNavigation(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every row in view: the table is as high as its rows.
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return table;
}

void SetCell(QTableWidget* table, int row, int column, const QString& text, const QString& tip = QString())
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setToolTip(tip);
    item->setData(Qt::AccessibleDescriptionRole, tip);
    table->setItem(row, column, item);
}

// A cell's findings: the worst one's mark before the figure, every one's words in its tool tip.
void MarkCell(QTableWidget* table, int row, int column, const std::vector<const Finding*>& findings)
{
    QTableWidgetItem* item = table->item(row, column);
    if (!item || findings.empty())
        return;
    LineCheck::Level worst = LineCheck::Level::Note;
    QStringList lines;
    if (!item->toolTip().isEmpty())
        lines << item->toolTip();
    for (const Finding* finding : findings) {
        worst = std::max(worst, finding->level);
        lines << LineWords::Listed(*finding);
    }
    item->setIcon(LineWords::Mark(worst));
    item->setToolTip(lines.join(QLatin1Char('\n')));
    item->setData(Qt::AccessibleDescriptionRole, item->toolTip());
}

} // namespace

LineTimingDialog::LineTimingDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgLineTiming"));
    setWindowTitle(tr("线路时间"));
    BuildLayout();
    Show();
    lstFindings->setMinimumHeight(6 * lstFindings->fontMetrics().lineSpacing());
}

// At its first showing, with the figures in place, the dialog is as wide as the port table's columns, in
// either language, and every row in view.
void LineTimingDialog::showEvent(QShowEvent* event)
{
    if (!m_sized) {
        m_sized = true;
        tblLineTiming->resizeColumnsToContents();
        tblBudget->resizeColumnsToContents();
        const QMargins margins = layout()->contentsMargins();
        const int tableWidth = tblLineTiming->horizontalHeader()->length() + tblLineTiming->verticalHeader()->sizeHint().width()
                               + 2 * tblLineTiming->frameWidth() + margins.left() + margins.right();
        resize(sizeHint().expandedTo(QSize(std::max(720, tableWidth), 0)));
    }
    QDialog::showEvent(event);
}

void LineTimingDialog::BuildLayout()
{
    tblLineTiming = MakeTable(this, "tblLineTiming", Device::PortCount,
                              {SwitchWords::Setting(Device::SettingId::Baud), tr("每字符位数"), tr("字符时间"), tr("t1.5"), tr("t3.5"),
                               SwitchWords::Setting(Device::SettingId::OverflowTime), tr("帧结束静默")});
    tblLineTiming->setAccessibleName(tr("各端口的线路时间"));
    QStringList ports;
    for (int port = 0; port < Device::PortCount; ++port)
        ports << SwitchWords::Port(port);
    tblLineTiming->setVerticalHeaderLabels(ports);

    tblBudget = MakeTable(this, "tblBudget", LineCheck::MasterCount, {tr("单独请求"), tr("五个同时请求")});
    tblBudget->setAccessibleName(tr("各主站所需的响应超时"));
    tblBudget->setVerticalHeaderLabels(ports.mid(1));

    auto sizeBox = [this](const char* name, int value) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(LineCheck::MinFrameBytes, LineCheck::MaxFrameBytes);
        box->setValue(value);
        box->setSuffix(tr(" 字节"));
        connect(box, &QSpinBox::valueChanged, this, &LineTimingDialog::SizesChanged);
        return box;
    };
    spnRequestBytes = sizeBox("spnRequestBytes", m_options.requestBytes);
    spnReplyBytes = sizeBox("spnReplyBytes", m_options.replyBytes);
    txtMastersTimeout = new QLineEdit(this);
    txtMastersTimeout->setObjectName(QStringLiteral("txtMastersTimeout"));
    txtMastersTimeout->setPlaceholderText(tr("不填则不比较"));
    connect(txtMastersTimeout, &QLineEdit::editingFinished, this, &LineTimingDialog::TimeoutEntered);
    lblTimeoutRefusal = new QLabel(this);
    lblTimeoutRefusal->setObjectName(QStringLiteral("lblTimeoutRefusal"));
    lblTimeoutRefusal->setWordWrap(true);
    lblTimeoutRefusal->hide();
    auto* timeout = new QHBoxLayout;
    timeout->addWidget(txtMastersTimeout);
    timeout->addWidget(lblTimeoutRefusal, 1);
    auto* options = new QFormLayout;
    options->addRow(tr("请求帧:"), spnRequestBytes);
    options->addRow(tr("应答帧:"), spnReplyBytes);
    auto* timeoutLabel = new QLabel(tr("主站响应超时 (ms):"), this);
    timeoutLabel->setBuddy(txtMastersTimeout);
    options->addRow(timeoutLabel, timeout);

    lblBudget = new QLabel(this);
    lblBudget->setObjectName(QStringLiteral("lblBudget"));
    lblBudget->setWordWrap(true);
    lblBudget->setTextInteractionFlags(Qt::TextSelectableByMouse);

    lstFindings = new QListWidget(this);
    lstFindings->setObjectName(QStringLiteral("lstFindings"));
    lstFindings->setWordWrap(true);
    lstFindings->setAccessibleName(tr("发现"));
    lblUnchecked = new QLabel(this);
    lblUnchecked->setObjectName(QStringLiteral("lblUnchecked"));
    lblUnchecked->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    auto* rule = new QLabel(tr("各端口 (Modbus over Serial Line V1.02 §2.5.1.1: 帧内静默不超过 t1.5, 帧间静默至少 t3.5; "
                               "高于 19200 bit/s 时取固定值 0.75 ms 和 1.75 ms):"),
                            this);
    rule->setWordWrap(true);
    layout->addWidget(rule);
    layout->addWidget(tblLineTiming);
    layout->addWidget(new QLabel(tr("各主站所需的最短响应超时:"), this));
    layout->addLayout(options);
    layout->addWidget(tblBudget);
    layout->addWidget(lblBudget);
    lblFindings = new QLabel(this);
    lblFindings->setObjectName(QStringLiteral("lblFindings"));
    lblFindings->setBuddy(lstFindings);
    layout->addWidget(lblFindings);
    layout->addWidget(lstFindings, 1);
    layout->addWidget(lblUnchecked);
    layout->addWidget(buttons);
}

void LineTimingDialog::SetConfig(const Device::Config& config)
{
    m_config = config;
    Show();
}

QString LineTimingDialog::TimeoutRefusal() const
{
    return lblTimeoutRefusal->isHidden() ? QString() : lblTimeoutRefusal->text();
}

// A time-out in whole ms, as kt540ctl's --masters-timeout takes it (typed as the windows' number entries
// take a number: a fraction is rounded); empty for none. A text that is no such time is refused beside the
// entry with the windows' words, and the time-out last taken stays.
void LineTimingDialog::TimeoutEntered()
{
    const QString text = txtMastersTimeout->text().trimmed();
    std::optional<double> timeout;
    if (!text.isEmpty()) {
        const NumberText::ParsedNumber number = NumberText::ReadNumber(text.toStdString(), 1, LineCheck::MaxMastersTimeoutMs);
        if (number.error != NumberText::NumberError::None) {
            lblTimeoutRefusal->setText(QString::fromStdString(NumberText::RangeMessage(1, LineCheck::MaxMastersTimeoutMs, WindowText::Translate())));
            lblTimeoutRefusal->show();
            return;
        }
        timeout = static_cast<double>(number.value);
    }
    lblTimeoutRefusal->clear();
    lblTimeoutRefusal->hide();
    if (timeout == m_options.mastersTimeoutMs)
        return;
    m_options.mastersTimeoutMs = timeout;
    Show();
    emit OptionsChanged();
}

void LineTimingDialog::SizesChanged()
{
    m_options.requestBytes = spnRequestBytes->value();
    m_options.replyBytes = spnReplyBytes->value();
    Show();
    emit OptionsChanged();
}

QString LineTimingDialog::Figure(const std::optional<double>& ms) const
{
    return ms ? LineWords::Ms(*ms) : QStringLiteral("—");
}

void LineTimingDialog::Show()
{
    m_check = LineCheck::CheckConfig(m_config, m_options);
    ShowPorts();
    ShowBudget();
    ShowFindings();
}

void LineTimingDialog::ShowPorts()
{
    const QString missing = tr("配置中缺少所需的设置");
    const QString fixed = tr("高于 19200 bit/s: Modbus 推荐的固定值");
    for (int port = 0; port < Device::PortCount; ++port) {
        const LineCheck::PortTiming& timing = m_check.ports[static_cast<std::size_t>(port)];
        const auto text = [&missing](bool known, const QString& shown) { return std::make_pair(known ? shown : QStringLiteral("—"), known ? QString() : missing); };
        const auto put = [this, port](int column, const std::pair<QString, QString>& shown, const QString& tip = QString()) {
            SetCell(tblLineTiming, port, column, shown.first, shown.second.isEmpty() ? tip : shown.second);
        };
        put(RateColumn, text(timing.rate.has_value(), timing.rate ? QString::number(*timing.rate) : QString()));
        put(BitsColumn, text(timing.bitsPerCharacter.has_value(), timing.bitsPerCharacter ? LineWords::Bits(*timing.bitsPerCharacter) : QString()));
        put(CharacterColumn, text(timing.characterMs.has_value(), Figure(timing.characterMs)));
        put(T15Column, text(timing.t15Ms.has_value(), Figure(timing.t15Ms)), timing.fixedTimes ? fixed : QString());
        put(T35Column, text(timing.t35Ms.has_value(), Figure(timing.t35Ms)), timing.fixedTimes ? fixed : QString());
        put(OverflowColumn, text(timing.overflowTime.has_value(), timing.overflowTime ? tr("%1 字节").arg(*timing.overflowTime) : QString()));
        put(SilenceColumn, text(timing.silenceMs.has_value(), Figure(timing.silenceMs)));
        for (int column = 0; column < PortColumnCount; ++column) {
            std::vector<const Finding*> here;
            for (const Finding& finding : m_check.findings)
                if (finding.port == port && finding.setting && Device::SettingOf(*finding.setting).perPort && PortColumnOf(finding) == column)
                    here.push_back(&finding);
            MarkCell(tblLineTiming, port, column, here);
        }
    }
}

void LineTimingDialog::ShowBudget()
{
    const LineCheck::Budget& budget = m_check.budget;
    for (int i = 0; i < LineCheck::MasterCount; ++i) {
        const LineCheck::MasterBudget& master = budget.masters[static_cast<std::size_t>(i)];
        SetCell(tblBudget, i, AloneColumn, Figure(master.aloneMs));
        SetCell(tblBudget, i, AllFiveColumn, Figure(master.allFiveMs));
        std::vector<const Finding*> over;
        for (const Finding& finding : m_check.findings)
            if (finding.rule == Rule::ResponseOverTimeout && finding.port == master.port)
                over.push_back(&finding);
        MarkCell(tblBudget, i, AllFiveColumn, over);
    }
    QStringList lines;
    lines << tr("请求 %1 字节, 应答 %2 字节; 超时从主站线路上请求的末尾算到应答的末尾。")
                 .arg(budget.options.requestBytes)
                 .arg(budget.options.replyBytes);
    if (!budget.workMode)
        lines << tr("配置中没有模式: 无法计算。");
    else if (*budget.workMode == 1)
        lines << tr("收完再发: 交换机收完整帧 (以端口的帧结束静默判定帧已结束) 后再发出, "
                    "请求和应答各多等一次帧结束静默, 并各在两条线路上完整传送一次。");
    else
        lines << tr("边收边发: 交换机边收边发, 帧结束静默只用来判定帧已结束, 不推迟转发; "
                    "线路较慢的一侧决定帧何时发完。");
    switch (budget.slaveWait) {
    case LineCheck::SlaveWait::Counted:
        lines << tr("从机无数据溢出时间 %1 计入 (从机最长的应答时间)。").arg(LineWords::Ms(budget.slaveWaitMs));
        break;
    case LineCheck::SlaveWait::Zero:
    case LineCheck::SlaveWait::Negative:
        lines << tr("从机无数据溢出时间未计入 (见下面的发现)。");
        break;
    case LineCheck::SlaveWait::Unknown:
        lines << tr("配置中没有从机无数据溢出时间: 未计入。");
        break;
    }
    lines << tr("交换机一次只处理一个请求: 五个主站同时请求时, 最后被处理的主站要等其他四个完成。");
    if (budget.worstMs)
        lines << tr("最坏情况: %1").arg(LineWords::Ms(*budget.worstMs))
                     + (budget.options.mastersTimeoutMs ? tr(" (主站响应超时 %1)").arg(LineWords::Ms(*budget.options.mastersTimeoutMs)) : QString());
    lblBudget->setText(lines.join(QLatin1Char('\n')));
}

QString LineTimingDialog::UncheckedText() const
{
    return lblUnchecked->text();
}

QString LineTimingDialog::BudgetText() const
{
    return lblBudget->text();
}

void LineTimingDialog::ShowFindings()
{
    lstFindings->clear();
    for (const Finding& finding : m_check.findings) {
        auto* item = new QListWidgetItem(LineWords::Mark(finding.level), LineWords::Listed(finding), lstFindings);
        item->setData(Qt::UserRole, static_cast<int>(finding.level));
    }
    lblFindings->setText(m_check.findings.empty() ? tr("没有发现") : tr("发现 (%1):").arg(m_check.findings.size()));
    lstFindings->setVisible(!m_check.findings.empty());
    QStringList unchecked;
    for (const LineCheck::Unchecked& left : m_check.unchecked)
        unchecked << SwitchWords::Cell(left.setting, left.port);
    lblUnchecked->setText(unchecked.isEmpty() ? QString() : tr("配置中没有, 未检查: %1").arg(unchecked.join(QStringLiteral(", "))));
    lblUnchecked->setVisible(!unchecked.isEmpty());
}
