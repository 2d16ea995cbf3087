#pragma once
// The port table of the "整机配置" window, the Qt way: a model whose cells hold the values (a row per port,
// a column per per-port setting), a delegate that makes an editor only while a cell is edited, and a view
// that opens it with F2, Enter or typing and copies the selected cells as tab-separated text (Ctrl+C), as
// spreadsheets take it. A cell whose table value the switch does not hold is marked by a corner marker,
// a colour and bold text, and its tool tip and accessible description say both values. A cell that the
// line check finds fault with carries the finding's mark before its value (an error, warning or note
// glyph), and its tool tip and accessible description say why, with the figures; a finding about a
// master's whole budget marks its row's header.

#include <protocol/devicemodel.h>
#include <protocol/linecheck.h>

#include <QAbstractTableModel>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <vector>

// The window's words, in its language, for what the table shows.
struct PortTableWords
{
    std::function<QString(Device::SettingId)> setting;               // a column's header: "波特率"
    std::function<QString(int)> port;                                // a row's header: "主口1"
    std::function<QString(const Device::Setting&, Device::Value)> value; // a value: "EVEN", "收完再发"
    // The tool tip and accessible description of a cell that differs: "交换机 9600, 表中 19200".
    std::function<QString(const QString& held, const QString& wanted)> difference;
    std::function<QString(const Device::Range&)> range;                // a number cell's tool tip: "0 到 65535"
    // A finding in the tool tip of its cell (the cell names the port), and the mark of a worst level.
    std::function<QString(const LineCheck::Finding&)> finding;
    std::function<QIcon(LineCheck::Level)> mark;
};

// Whether the switch holds another value than the table's for a setting of a port (a switch-wide one at
// port 0); known only once both hold one. The one rule of the window's marks, the table's and the
// switch-wide editors'.
bool HeldDiffers(const Device::Config& table, const Device::Config& held, Device::SettingId id, int port);

class PortTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The value of a cell (qulonglong), or an invalid QVariant when it holds none.
    static constexpr int ValueRole = Qt::UserRole;
    // Whether the switch holds another value than the cell (bool).
    static constexpr int DiffersRole = Qt::UserRole + 1;
    // The worst level of the line check's findings about the cell (int, a LineCheck::Level), or an invalid
    // QVariant when there are none.
    static constexpr int FindingRole = Qt::UserRole + 2;

    // `table` is what the cells show and edits change; `held` what the switch holds. Both stay the
    // window's; Refresh after changing them.
    PortTableModel(Device::Config& table, const Device::Config& held, PortTableWords words, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Takes a value (qulonglong) for a cell with ValueRole or Qt::EditRole.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    const Device::Setting& SettingAt(int column) const { return *m_columns.at(static_cast<std::size_t>(column)); }
    QModelIndex Cell(Device::SettingId id, int port) const;
    // Every cell and header changed (after a read, a profile, a change of language).
    void Refresh();
    // The line check's findings of what the table shows; the cells they name and the masters' headers are
    // marked (Refresh after).
    void SetFindings(std::vector<LineCheck::Finding> findings);
    // The cells as tab-separated text: a line per row of the cells' bounding rows, a field per column
    // (empty for a cell not in `cells`).
    QString CopyText(const QModelIndexList& cells) const;

private:
    QString ValueShown(const Device::Setting& setting, int port) const;
    bool Differs(const Device::Setting& setting, int port) const;
    QString DifferenceText(const Device::Setting& setting, int port) const;
    // The findings about a cell (a setting of a port), or with no setting about a port's whole budget.
    std::vector<const LineCheck::Finding*> FindingsOf(std::optional<Device::SettingId> id, int port) const;
    QVariant FindingsData(std::optional<Device::SettingId> id, int port, int role, const QString& before) const;

    Device::Config& m_table;
    const Device::Config& m_held;
    PortTableWords m_words;
    std::vector<const Device::Setting*> m_columns;
    std::vector<LineCheck::Finding> m_findings;
};

// Makes a list for a chosen value or a number entry for a typed one, only while a cell is edited. A list's
// choice goes to the model; a typed text goes to `numberEntered`, which checks it as the main window
// checks its entries and tells the operator when it is refused.
class PortTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using NumberEntered = std::function<void(Device::SettingId id, int port, const QString& text)>;
    PortTableDelegate(PortTableWords words, NumberEntered numberEntered, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    PortTableWords m_words;
    NumberEntered m_numberEntered;
};

class PortTableView : public QTableView
{
    Q_OBJECT

public:
    explicit PortTableView(QWidget* parent = nullptr);
    // What Ctrl+C puts on the clipboard: the selected cells, tab-separated.
    QString SelectionText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
