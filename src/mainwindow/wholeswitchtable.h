#pragma once
// The port table of the "整机配置" window, the Qt way: a model whose cells hold the values (a row per port,
// a column per per-port setting), a delegate that makes an editor only while a cell is edited, and a view
// that opens it with F2, Enter or typing and copies the selected cells as tab-separated text (Ctrl+C), as
// spreadsheets take it. A cell whose table value the switch does not hold is marked by a corner marker,
// a colour and bold text, and its tool tip and accessible description say both values.

#include <protocol/devicemodel.h>

#include <QAbstractTableModel>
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
};

class PortTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The value of a cell (qulonglong), or an invalid QVariant when it holds none.
    static constexpr int ValueRole = Qt::UserRole;
    // Whether the switch holds another value than the cell (bool).
    static constexpr int DiffersRole = Qt::UserRole + 1;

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
    // The cells as tab-separated text: a line per row of the cells' bounding rows, a field per column
    // (empty for a cell not in `cells`).
    QString CopyText(const QModelIndexList& cells) const;

private:
    QString ValueShown(const Device::Setting& setting, int port) const;
    bool Differs(const Device::Setting& setting, int port) const;
    QString DifferenceText(const Device::Setting& setting, int port) const;

    Device::Config& m_table;
    const Device::Config& m_held;
    PortTableWords m_words;
    std::vector<const Device::Setting*> m_columns;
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
