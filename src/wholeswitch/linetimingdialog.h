#pragma once
// The "线路时间" dialog of the "整机配置" window: what the configuration the window shows makes of the Modbus
// lines. A row per port with its character (bits), the character's time, t1.5, t3.5 and the frame-end
// silence its data overflow time gives; a row per master with the least response time-out it needs alone
// and when all five ask at once, and how the work mode enters it; the line check's findings. The masters'
// response time-out and the frames' sizes can be given here: the worst case is then held against the
// time-out. It shows what the line check gives and says it in the windows' words (LineWords).

#include <protocol/devicemodel.h>
#include <protocol/linecheck.h>

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTableWidget;

class LineTimingDialog : public QDialog
{
    Q_OBJECT

public:
    // The per-port table's columns.
    enum PortColumn { RateColumn, BitsColumn, CharacterColumn, T15Column, T35Column, OverflowColumn, SilenceColumn, PortColumnCount };
    // The budget table's columns.
    enum BudgetColumn { AloneColumn, AllFiveColumn, BudgetColumnCount };

    explicit LineTimingDialog(QWidget* parent = nullptr);

    // Checks and shows this configuration (the window's table) with the options given here.
    void SetConfig(const Device::Config& config);
    const LineCheck::BudgetOptions& Options() const { return m_options; }
    const LineCheck::Check& Result() const { return m_check; }

    QTableWidget* PortTable() const { return tblLineTiming; }
    QTableWidget* BudgetTable() const { return tblBudget; }
    QListWidget* FindingList() const { return lstFindings; }
    QLineEdit* TimeoutEntry() const { return txtMastersTimeout; }
    // How the work mode enters the budget, the slave's wait and the frames' sizes, as shown.
    QString BudgetText() const;
    // The settings the configuration leaves out, as shown; empty when it gives every one.
    QString UncheckedText() const;
    // Why a typed time-out was refused, as shown; empty when it was taken.
    QString TimeoutRefusal() const;

signals:
    // The masters' time-out or the frames' sizes changed: the window checks its cells again.
    void OptionsChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void TimeoutEntered();
    void SizesChanged();
    void Show();
    void ShowPorts();
    void ShowBudget();
    void ShowFindings();
    QString Figure(const std::optional<double>& ms) const;

    Device::Config m_config;
    LineCheck::BudgetOptions m_options;
    LineCheck::Check m_check;
    bool m_sized = false;

    QTableWidget* tblLineTiming = nullptr;
    QTableWidget* tblBudget = nullptr;
    QLabel* lblBudget = nullptr;
    QLineEdit* txtMastersTimeout = nullptr;
    QLabel* lblTimeoutRefusal = nullptr;
    QSpinBox* spnRequestBytes = nullptr;
    QSpinBox* spnReplyBytes = nullptr;
    QLabel* lblFindings = nullptr;
    QListWidget* lstFindings = nullptr;
    QLabel* lblUnchecked = nullptr;
};
