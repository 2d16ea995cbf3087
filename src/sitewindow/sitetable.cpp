#include <sitewindow/sitetable.h>

#include <serial/portaddress.h>

#include <algorithm>
#include <functional>

namespace {

void ClearFindings(SiteRow& row)
{
    row.findings.clear();
    row.errors = row.warnings = row.notes = 0;
}

SiteRow RowOf(const Site::InventoryEntry& entry)
{
    SiteRow row;
    row.entry = entry;
    return row;
}

} // namespace

SiteTableModel::SiteTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int SiteTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int SiteTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString SiteTableModel::StateText(SiteState state, int differences)
{
    switch (state) {
    case SiteState::NotRead:
        return tr("未读取");
    case SiteState::Reading:
        return tr("正在读取");
    case SiteState::Ok:
        return tr("正常");
    case SiteState::Differs:
        return tr("不同 (%1 项)").arg(differences);
    case SiteState::NoAnswer:
        return tr("无应答");
    case SiteState::Busy:
        return tr("忙");
    case SiteState::Unreachable:
        return tr("无法连接");
    case SiteState::Writing:
        return tr("正在写入");
    case SiteState::Written:
        return tr("已写入");
    case SiteState::Unchanged:
        return tr("无需写入");
    case SiteState::WriteStopped:
        return tr("写入中断");
    case SiteState::Mismatched:
        return tr("核对失败");
    case SiteState::NotVerified:
        return tr("已写入, 未核对");
    case SiteState::NotWritten:
        return tr("未写入");
    }
    return {};
}

QString SiteTableModel::FindingsCount(int errors, int warnings)
{
    QStringList counts;
    if (errors > 0)
        counts << tr("%n 个错误", nullptr, errors);
    if (warnings > 0)
        counts << tr("%n 个警告", nullptr, warnings);
    return counts.isEmpty() ? QString() : QStringLiteral("; ") + counts.join(QStringLiteral(", "));
}

// The reason of the state, then the line check: how many findings of each level, and each.
QString SiteTableModel::StateDetail(const SiteRow& row)
{
    QStringList lines;
    if (!row.detail.isEmpty())
        lines << row.detail;
    if (!row.findings.isEmpty()) {
        QStringList counts;
        if (row.errors > 0)
            counts << tr("%n 个错误", nullptr, row.errors);
        if (row.warnings > 0)
            counts << tr("%n 个警告", nullptr, row.warnings);
        if (row.notes > 0)
            counts << tr("%n 个提示", nullptr, row.notes);
        lines << tr("线路检查: %1").arg(counts.join(QStringLiteral(", ")));
        for (const QString& finding : row.findings)
            lines << QStringLiteral("• ") + finding;
    }
    return lines.join(QStringLiteral("\n"));
}

QString SiteTableModel::CellText(const SiteRow& row, int column) const
{
    switch (column) {
    case NameColumn:
        return QString::fromStdString(row.entry.name);
    case PortColumn:
        return QString::fromStdString(PComm::PortAddressText(row.entry.port))
               + (row.entry.address ? tr(" (地址 %1)").arg(*row.entry.address) : QString());
    case StateColumn:
        return StateText(row.state, row.differences) + FindingsCount(row.errors, row.warnings);
    case LastReadColumn:
        // A cell never empty, so a screen reader says something of a switch never read.
        return row.lastRead.isValid() ? row.lastRead.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : tr("未读取");
    default:
        return {};
    }
}

QVariant SiteTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const SiteRow& row = Row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return CellText(row, index.column());
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        if (index.column() == StateColumn)
            if (const QString detail = StateDetail(row); !detail.isEmpty())
                return detail;
        return {};
    default:
        return {};
    }
}

QVariant SiteTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case NameColumn:
        return tr("名称");
    case PortColumn:
        return tr("端口");
    case StateColumn:
        return tr("状态");
    case LastReadColumn:
        return tr("上次读取");
    default:
        return {};
    }
}

std::vector<Site::InventoryEntry> SiteTableModel::Entries() const
{
    std::vector<Site::InventoryEntry> entries;
    for (const SiteRow& row : m_rows)
        entries.push_back(row.entry);
    return entries;
}

int SiteTableModel::RowNamed(const std::string& name) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].entry.name == name)
            return static_cast<int>(i);
    return -1;
}

void SiteTableModel::SetEntries(const std::vector<Site::InventoryEntry>& entries)
{
    beginResetModel();
    m_rows.clear();
    for (const Site::InventoryEntry& entry : entries)
        m_rows.push_back(RowOf(entry));
    endResetModel();
}

void SiteTableModel::Append(const Site::InventoryEntry& entry)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_rows.push_back(RowOf(entry));
    endInsertRows();
}

void SiteTableModel::Remove(std::vector<int> rows)
{
    // From the last, so that each row number still names its row.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
}

void SiteTableModel::SetState(int row, SiteState state, const QString& detail, int differences)
{
    SiteRow& changed = m_rows.at(static_cast<std::size_t>(row));
    changed.state = state;
    changed.detail = detail;
    changed.differences = differences;
    // The findings are of the configuration last read, which only a read's states (正常, 不同) go on showing.
    if (state != SiteState::Ok && state != SiteState::Differs)
        ClearFindings(changed);
    RowChanged(row);
}

void SiteTableModel::SetRead(int row, SiteState state, const Device::Config& config, const QDateTime& when, int differences)
{
    SiteRow& changed = m_rows.at(static_cast<std::size_t>(row));
    changed.config = config;
    changed.lastRead = when;
    ClearFindings(changed);
    SetState(row, state, QString(), differences);
}

void SiteTableModel::SetFindings(int row, const QStringList& findings, int errors, int warnings, int notes)
{
    SiteRow& changed = m_rows.at(static_cast<std::size_t>(row));
    changed.findings = findings;
    changed.errors = errors;
    changed.warnings = warnings;
    changed.notes = notes;
    RowChanged(row);
}

void SiteTableModel::RowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
