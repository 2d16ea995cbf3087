#pragma once
// The switch list of the "现场配置" window as a Qt model: a row per switch of the inventory with its name,
// port, state and the time it was last read. Each cell holds the text it shows, for views and screen
// readers alike; the state's tool tip and accessible description say why (the reply that did not come,
// the port another window holds).

#include <site/inventory.h>
#include <protocol/devicemodel.h>

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The last six are a write's: its frames went out (Writing), the switch holds the profile and was read back
// so (Written), held it already (Unchanged), the writes ended before the last (WriteStopped), the read back
// found other values (Mismatched), every frame was confirmed but the read back failed (NotVerified), or
// nothing could be sent (NotWritten).
enum class SiteState { NotRead, Reading, Ok, Differs, NoAnswer, Busy, Unreachable, Writing, Written, Unchanged, WriteStopped, Mismatched, NotVerified, NotWritten };

struct SiteRow
{
    Site::InventoryEntry entry;
    SiteState state = SiteState::NotRead;
    QString detail;                       // why the state is what it is; may be empty
    int differences = 0;                  // with Differs: how many settings differ from the profile
    QDateTime lastRead;                   // invalid until the switch was read
    std::optional<Device::Config> config; // what the last good read found
    // The line check of what the switch holds (read) or would hold (compared): each finding's words, and
    // how many of each level.
    QStringList findings;
    int errors = 0;
    int warnings = 0;
    int notes = 0;
};

class SiteTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, PortColumn, StateColumn, LastReadColumn, ColumnCount };

    explicit SiteTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<SiteRow>& Rows() const { return m_rows; }
    const SiteRow& Row(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    std::vector<Site::InventoryEntry> Entries() const;
    // A row by its switch's name, or -1.
    int RowNamed(const std::string& name) const;

    void SetEntries(const std::vector<Site::InventoryEntry>& entries);
    void Append(const Site::InventoryEntry& entry);
    // Removes these rows (any order, each once).
    void Remove(std::vector<int> rows);
    // A row's state, detail and, for Differs, the count of differences; the row's findings stay only with
    // Ok and Differs.
    void SetState(int row, SiteState state, const QString& detail = QString(), int differences = 0);
    // A good read: the state and the switch's configuration, read now.
    void SetRead(int row, SiteState state, const Device::Config& config, const QDateTime& when, int differences = 0);

    // The line check's findings of a row; a new read (SetRead) clears them, and so does a state other than
    // 正常 and 不同.
    void SetFindings(int row, const QStringList& findings, int errors, int warnings, int notes);

    // The words of a state: "不同 (3 项)" with its count.
    static QString StateText(SiteState state, int differences = 0);
    // What the state says of the line check: "; 1 个错误, 2 个警告" (notes only in the tool tip), or empty.
    static QString FindingsCount(int errors, int warnings);

private:
    QString CellText(const SiteRow& row, int column) const;
    static QString StateDetail(const SiteRow& row);
    void RowChanged(int row);

    std::vector<SiteRow> m_rows;
};
