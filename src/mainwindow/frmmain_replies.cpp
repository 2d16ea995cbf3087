#include <mainwindow/frmmain.h>

#include <mainwindow/controlwidgets.h>
#include <mainwindow/shapewidget.h>
#include <windowkit/windowtext.h>
#include "ui_frmmain.h"

#include <protocol/replydecoder.h>
#include <scan/ccomm.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <utility>

namespace {

using ReplyDecoder::ControlUpdate;
using ReplyDecoder::Target;

QLineEdit* TextBoxOf(Ui::frmMain& ui, Target target)
{
    return qobject_cast<QLineEdit*>(ControlWidget(ui, target));
}

QComboBox* ListOf(Ui::frmMain& ui, Target target)
{
    return qobject_cast<QComboBox*>(ControlWidget(ui, target));
}

// A list refuses a position that is none of its entries: its selection stays as it was.
void Select(QComboBox* list, int index)
{
    if (list && index >= 0 && index < list->count())
        list->setCurrentIndex(index);
}

void Show(Ui::frmMain& ui, const ControlUpdate& update)
{
    const QString text = QString::fromStdString(update.text);
    switch (update.action) {
    case ControlUpdate::Action::SetText:
        if (QLineEdit* box = TextBoxOf(ui, update.target))
            box->setText(text);
        break;
    case ControlUpdate::Action::SelectIndex:
        Select(ListOf(ui, update.target), update.index);
        break;
    case ControlUpdate::Action::SelectEntry:
        if (QComboBox* list = ListOf(ui, update.target))
            Select(list, list->findText(text, Qt::MatchExactly));
        break;
    case ControlUpdate::Action::SetFill:
        if (auto* shape = qobject_cast<ShapeWidget*>(ControlWidget(ui, update.target)))
            shape->setFillColorNumber(update.colour);
        break;
    }
}

} // namespace

void frmMain::oComm_OnComm()
{
    if (RequestKind == ReqScan)
        return;
    Timer1->stop();
    Timer1->start();
}

// During a scan the scanner is connected to Timer1's tick as well and, in its own step, switches the
// timer off, sets its interval and switches it on again when the scan goes on. The two receivers may run
// in either order, so while a scan owns the port this handler leaves the timer alone: run after the step,
// stopping the timer would end the scan halfway. Nothing is lost by it: the scanner's step always begins
// by switching the timer off, and a finished scan leaves it off.
void frmMain::Timer1_Timer()
{
    if (RequestKind == ReqScan)
        return;
    Timer1->stop();
    ParseReply();
}

void frmMain::ParseReply()
{
    if (RequestKind == ReqScan)
        return;
    RxData = oComm->GetData();
    if (RxData.size() < 2)
        return;
    if (!Module1::CheckCRC(RxData, static_cast<int>(RxData.size())))
        return;

    const ReplyDecoder::Decoded decoded =
        ReplyDecoder::Decode(RequestKind, RxData, DecodedValue, WindowText::Translate());
    for (const ControlUpdate& update : decoded.updates)
        Show(*ui, update);

    if (!AllowMonitor)
        return;
    AppendMonitor(tr("接收: ") + QStringLiteral("\r\n") + QString::fromStdString(Module1::GetHEXString(RxData)));
    // The exception is named under the frame it came in, so the raw bytes stay next to their meaning.
    if (decoded.exception)
        AppendMonitor(QString::fromStdString(ReplyDecoder::ExceptionLine(*decoded.exception, WindowText::Translate())));
}

void frmMain::byte_to_Integer(float& Nums, std::uint8_t high, std::uint8_t low)
{
    ReplyDecoder::byte_to_Integer(Nums, high, low);
}
