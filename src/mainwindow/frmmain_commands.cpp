#include <mainwindow/frmmain.h>

#include <mainwindow/controlwidgets.h>
#include <windowkit/messages.h>
#include <windowkit/windowtext.h>
#include "ui_frmmain.h"

#include <protocol/commandcatalogue.h>

#include <algorithm>
#include <utility>
#include <vector>

// The Read, Set and ALL SET buttons and "进入设置": every button runs its row of the command catalogue.

namespace {

using CommandCatalogue::Control;

std::vector<QPushButton*> commandButtons(Ui::frmMain& ui)
{
    return {ui.Command12, ui.Command25, ui.Command28, ui.Command10, ui.Command9,  ui.Command8,
            ui.Command11, ui.Command19, ui.Command22, ui.Command2,  ui.Command26, ui.Command27,
            ui.Command24, ui.Command3,  ui.Command36, ui.Command65, ui.Command64, ui.Command55,
            ui.Command60, ui.Command35, ui.Command34, ui.Command20, ui.Command21, ui.Command7,
            ui.Command6,  ui.Command14, ui.Command15, ui.Command16, ui.Command17, ui.Command13};
}

// An editable list stands for the entry whose text it shows: a text typed over the chosen entry chooses
// another entry, or none, rather than the one no longer shown.
int chosenEntry(const QComboBox& list)
{
    if (!list.isEditable())
        return list.currentIndex();
    return list.findText(list.currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

CommandCatalogue::ControlState readControl(Ui::frmMain& ui, Control control)
{
    QWidget* widget = ControlWidget(ui, control);
    if (const auto* list = qobject_cast<QComboBox*>(widget))
        return {chosenEntry(*list), list->currentText().toStdString()};
    if (const auto* textBox = qobject_cast<QLineEdit*>(widget))
        return {-1, textBox->text().toStdString()};
    return {};
}

void emptyControl(Ui::frmMain& ui, const CommandCatalogue::EmptyStep& step)
{
    QWidget* widget = ControlWidget(ui, step.control);
    if (auto* list = qobject_cast<QComboBox*>(widget); list && step.how == CommandCatalogue::Emptying::NoEntry)
        list->setCurrentIndex(-1);
    if (auto* textBox = qobject_cast<QLineEdit*>(widget); textBox && step.how == CommandCatalogue::Emptying::Text)
        textBox->setText(QString::fromStdString(step.text));
}

} // namespace

void frmMain::SetupCommands()
{
    const std::vector<QPushButton*> buttons = commandButtons(*ui);
    const auto& rows = CommandCatalogue::Rows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const QString name = QString::fromStdString(rows[row].button);
        const auto button = std::find_if(buttons.begin(), buttons.end(),
                                         [&name](const QPushButton* b) { return b->objectName() == name; });
        Q_ASSERT_X(button != buttons.end(), "SetupCommands", "a command row without its button");
        if (button != buttons.end())
            connect(*button, &QPushButton::clicked, this, [this, row] { RunCommand(row); });
    }
}

// A click: what the row does before its checks, the checks, the request kind and the emptied
// control, then the frame. A value that cannot be sent ends the click with a message instead.
void frmMain::RunCommand(std::size_t index)
{
    using namespace CommandCatalogue;
    const CommandRow& row = Rows()[index];
    const ControlReader read = [this](Control control) { return readControl(*ui, control); };
    const auto stepsAt = [this, &row](When when) {
        if (row.requestKind.when == when)
            RequestKind = row.requestKind.value;
        if (row.emptied.when == when)
            emptyControl(*ui, row.emptied);
    };
    const auto tell = [this](const std::string& message) {
        Messages::Show(this, QString::fromStdString(message) + QStringLiteral("\r\n"));
    };

    stepsAt(When::BeforeChecks);
    if (const auto failed = FailedCheck(row, read, WindowText::Translate())) {
        tell(*failed);
        return;
    }
    stepsAt(When::AfterChecks);

    const ComposedFrame composed = ComposeFrame(row, read, WindowText::Translate());
    if (!composed.frameText) {
        tell(composed.message);
        return;
    }
    SendHexCommand(QString::fromStdString(*composed.frameText));
}
