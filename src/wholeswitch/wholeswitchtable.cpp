#include <wholeswitch/wholeswitchtable.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <QStringList>

#include <algorithm>
#include <climits>

using namespace Device;

namespace {

// A cell whose value the switch does not hold: this colour, bold text and a corner marker.
const QColor DiffersColour(0xff, 0xe0, 0x8a);
const QColor MarkerColour(0xc0, 0x50, 0x00);

QVariant ValueVariant(const std::optional<Value>& value)
{
    return value ? QVariant::fromValue<qulonglong>(*value) : QVariant();
}

} // namespace

// --- the model ---

PortTableModel::PortTableModel(Config& table, const Config& held, PortTableWords words, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_held(held)
    , m_words(std::move(words))
{
    for (const Setting& setting : PortSettings())
        m_columns.push_back(&setting);
}

int PortTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : PortCount;
}

int PortTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QModelIndex PortTableModel::Cell(SettingId id, int port) const
{
    const int column = PortSettingColumn(id);
    return column < 0 ? QModelIndex() : index(port, column);
}

QString PortTableModel::ValueShown(const Setting& setting, int port) const
{
    const auto& value = m_table.at(setting.id, port);
    return value ? m_words.value(setting, *value) : QString();
}

bool HeldDiffers(const Device::Config& table, const Device::Config& held, Device::SettingId id, int port)
{
    const auto& wanted = table.at(id, port);
    const auto& holds = held.at(id, port);
    return wanted && holds && *wanted != *holds;
}

bool PortTableModel::Differs(const Setting& setting, int port) const
{
    return HeldDiffers(m_table, m_held, setting.id, port);
}

QString PortTableModel::DifferenceText(const Setting& setting, int port) const
{
    return m_words.difference(m_words.value(setting, *m_held.at(setting.id, port)), ValueShown(setting, port));
}

QVariant PortTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= PortCount || index.column() >= columnCount())
        return {};
    const Setting& setting = SettingAt(index.column());
    const int port = index.row();
    const bool differs = Differs(setting, port);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return ValueShown(setting, port);
    case Qt::EditRole:
    case ValueRole:
        return ValueVariant(m_table.at(setting.id, port));
    case DiffersRole:
        return differs;
    case FindingRole:
    case Qt::DecorationRole:
        return FindingsData(setting.id, port, role, {});
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        const QString difference = differs ? DifferenceText(setting, port) : QString();
        if (const QVariant findings = FindingsData(setting.id, port, role, difference); findings.isValid())
            return findings;
        if (differs)
            return difference;
        if (setting.kind == ValueKind::Unsigned || setting.kind == ValueKind::Signed)
            return m_words.range(RangeOf(setting));
        return {};
    }
    case Qt::BackgroundRole:
        return differs ? QVariant(DiffersColour) : QVariant();
    case Qt::FontRole:
        if (differs) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

std::vector<const LineCheck::Finding*> PortTableModel::FindingsOf(std::optional<SettingId> id, int port) const
{
    std::vector<const LineCheck::Finding*> found;
    for (const LineCheck::Finding& finding : m_findings)
        if (finding.port == port && finding.setting == id)
            found.push_back(&finding);
    return found;
}

// A cell's (or a header's) findings in a role: the worst level, its mark, or the words of each after
// `before` (the difference from the switch), a line each. Invalid when there are none.
QVariant PortTableModel::FindingsData(std::optional<SettingId> id, int port, int role, const QString& before) const
{
    const std::vector<const LineCheck::Finding*> found = FindingsOf(id, port);
    if (found.empty())
        return {};
    LineCheck::Level worst = LineCheck::Level::Note;
    QStringList lines;
    if (!before.isEmpty())
        lines << before;
    for (const LineCheck::Finding* finding : found) {
        worst = std::max(worst, finding->level);
        if (m_words.finding)
            lines << m_words.finding(*finding);
    }
    switch (role) {
    case FindingRole:
        return static_cast<int>(worst);
    case Qt::DecorationRole:
        return m_words.mark ? QVariant(m_words.mark(worst)) : QVariant();
    default:
        return lines.join(QLatin1Char('\n'));
    }
}

void PortTableModel::SetFindings(std::vector<LineCheck::Finding> findings)
{
    m_findings = std::move(findings);
}

QVariant PortTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A master's header carries the findings about its whole budget.
    if (orientation == Qt::Vertical && section >= 0 && section < PortCount
        && (role == Qt::DecorationRole || role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole || role == FindingRole))
        return FindingsData(std::nullopt, section, role, {});
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columnCount() ? m_words.setting(SettingAt(section).id) : QVariant();
    return section >= 0 && section < PortCount ? m_words.port(section) : QVariant();
}

Qt::ItemFlags PortTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::NoItemFlags;
}

bool PortTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || (role != Qt::EditRole && role != ValueRole) || !value.isValid())
        return false;
    bool ok = false;
    const qulonglong number = value.toULongLong(&ok);
    if (!ok)
        return false;
    m_table.at(SettingAt(index.column()).id, index.row()) = static_cast<Value>(number);
    emit dataChanged(index, index);
    return true;
}

void PortTableModel::Refresh()
{
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

QString PortTableModel::CopyText(const QModelIndexList& cells) const
{
    if (cells.isEmpty())
        return {};
    int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    for (const QModelIndex& cell : cells) {
        top = std::min(top, cell.row());
        bottom = std::max(bottom, cell.row());
        left = std::min(left, cell.column());
        right = std::max(right, cell.column());
    }
    QString text;
    for (int row = top; row <= bottom; ++row) {
        QStringList fields;
        for (int column = left; column <= right; ++column)
            fields << (cells.contains(index(row, column)) ? data(index(row, column)).toString() : QString());
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

// --- the delegate ---

PortTableDelegate::PortTableDelegate(PortTableWords words, NumberEntered numberEntered, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_words(std::move(words))
    , m_numberEntered(std::move(numberEntered))
{
}

QWidget* PortTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const PortTableModel*>(index.model());
    if (!model)
        return nullptr;
    const Setting& setting = model->SettingAt(index.column());
    QWidget* editor = nullptr;
    if (setting.kind == ValueKind::Index || setting.kind == ValueKind::Rate) {
        auto* list = new QComboBox(parent);
        if (setting.kind == ValueKind::Rate) {
            for (const std::uint32_t rate : WindowRates())
                if (rate != RefusedRate)
                    list->addItem(QString::number(rate), QVariant::fromValue<qulonglong>(rate));
        } else {
            for (int entry = 0; entry < EntriesOf(setting); ++entry)
                list->addItem(m_words.value(setting, static_cast<Value>(entry)), QVariant::fromValue<qulonglong>(entry));
        }
        editor = list;
    } else {
        editor = new QLineEdit(parent);
    }
    editor->setObjectName(QStringLiteral("%1_%2").arg(QString::fromLatin1(setting.jsonKey)).arg(index.row()));
    editor->setAccessibleName(QStringLiteral("%1 %2").arg(m_words.port(index.row()), m_words.setting(setting.id)));
    return editor;
}

void PortTableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        const QVariant value = index.data(PortTableModel::ValueRole);
        int entry = value.isValid() ? list->findData(value) : -1;
        if (value.isValid() && entry < 0) { // a value the switch or a profile may hold but the list lacks
            list->addItem(index.data().toString(), value);
            entry = list->count() - 1;
        }
        list->setCurrentIndex(entry);
    } else if (auto* box = qobject_cast<QLineEdit*>(editor)) {
        box->setText(index.data().toString());
        box->selectAll();
    }
}

void PortTableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (const auto* list = qobject_cast<QComboBox*>(editor)) {
        if (list->currentIndex() >= 0)
            model->setData(index, list->currentData(), Qt::EditRole);
    } else if (const auto* box = qobject_cast<QLineEdit*>(editor)) {
        const auto* table = qobject_cast<const PortTableModel*>(model);
        if (table && m_numberEntered)
            m_numberEntered(table->SettingAt(index.column()).id, index.row(), box->text());
    }
}

void PortTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.data(PortTableModel::DiffersRole).toBool())
        return;
    // A corner marker, as spreadsheets mark a cell with a note: seen without telling colours apart.
    const int size = std::max(6, option.rect.height() / 3);
    const QRect r = option.rect;
    QPainterPath corner;
    corner.moveTo(r.right() - size, r.top());
    corner.lineTo(r.right(), r.top());
    corner.lineTo(r.right(), r.top() + size);
    corner.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(corner, MarkerColour);
    painter->restore();
}

// --- the view ---

PortTableView::PortTableView(QWidget* parent)
    : QTableView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(false); // Tab leaves the table for the next control, arrows move within it
}

QString PortTableView::SelectionText() const
{
    const auto* table = qobject_cast<const PortTableModel*>(model());
    return table && selectionModel() ? table->CopyText(selectionModel()->selectedIndexes()) : QString();
}

void PortTableView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        if (const QString text = SelectionText(); !text.isEmpty())
            QApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && state() != QAbstractItemView::EditingState && currentIndex().isValid()) {
        edit(currentIndex());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
