#include <mainwindow/frmmain.h>

#include <mainwindow/framestyle.h>
#include <windowkit/product.h>
#include <windowkit/songface.h>
#include "ui_frmmain.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHelpEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QScreen>
#include <QStyleFactory>
#include <QToolTip>

// The form file holds the controls, places, texts, whole-number fonts, colours, tooltips and the tab
// order; what it cannot hold is applied here.

namespace {

// The monitor's text until the first frame is logged: how to bring the switch into setup mode.
const char* const MonitorStartLines[] = {
    QT_TRANSLATE_NOOP("frmMain", "设置使用方法："),
    QT_TRANSLATE_NOOP("frmMain", "先选择串口号，打开串口"),
    QT_TRANSLATE_NOOP("frmMain", "在设备上电两秒内点“进入设置”"),
    QT_TRANSLATE_NOOP("frmMain", "在收到返回数据后，POWER灯会快闪"),
    QT_TRANSLATE_NOOP("frmMain", "然后就可以进行参数设置了"),
};

// Two renditions of one 24 x 24 picture, as a Windows icon holds them: 32-bit first, 256 colours.
const char* const IconFiles[] = {
    ":/kt540/icons/kt540-config-24.png",
    ":/kt540/icons/kt540-config-24-indexed.png",
};

QString Caption()
{
    return frmMain::tr("KT540 调试软件 %1").arg(QString::fromUtf8(Product::MakerWebAddress).toUpper());
}

QIcon WindowIcon()
{
    QIcon icon;
    for (const char* file : IconFiles)
        icon.addFile(QString::fromLatin1(file), QSize(24, 24));
    return icon;
}

QString MonitorStartText()
{
    QString text;
    for (const char* line : MonitorStartLines)
        text += frmMain::tr(line) + QStringLiteral("\r\n");
    return text;
}

// A form file only holds whole point sizes: fractional ones (14.25, 10.5, 27.75) are kept in the
// dynamic property "fontPointSize" of each control. The window comes first, so its controls inherit.
void ApplyFractionalPointSizes(QWidget& window)
{
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* widget : widgets) {
        const QVariant size = widget->property("fontPointSize");
        if (!size.isValid())
            continue;
        QFont font = widget->font();
        font.setPointSizeF(size.toReal());
        widget->setFont(font);
    }
}

// A frame's font is its caption's only: a control in it without a font of its own takes the
// window's, as it would outside the frame (Qt would hand it the frame's).
void KeepWindowFontInFrames(QWidget& window)
{
    for (QGroupBox* frame : window.findChildren<QGroupBox*>()) {
        for (QWidget* control : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!control->testAttribute(Qt::WA_SetFont))
                control->setFont(window.font());
        }
    }
}

// An editable list shows a prompt of its own with no entry chosen (property "startText"); choosing
// index -1 clears an editable list's text, so the prompt goes in afterwards.
void ShowStartTexts(QWidget& window)
{
    for (QComboBox* list : window.findChildren<QComboBox*>()) {
        const QString prompt = list->property("startText").toString();
        if (!list->isEditable() || prompt.isEmpty())
            continue;
        list->setCurrentIndex(-1);
        list->lineEdit()->setText(prompt);
        list->lineEdit()->setCursorPosition(0); // a prompt wider than the list shows its start
    }
}

void DrawCaptionsOnBorders(QWidget& window)
{
    auto* style = new FrameStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(&window);
    for (QGroupBox* frame : window.findChildren<QGroupBox*>())
        frame->setStyle(style);
}

// Centres the window, its frame included, when it is first shown: only then is the frame known.
class CentreOnFirstShow : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            if (const QScreen* screen = window->screen()) {
                QRect frame = window->frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                window->move(frame.topLeft());
            }
            window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

// A frame's tooltip is for the frame's own area. Qt hands a tooltip request that a control without a
// tooltip leaves unanswered on to the control's parent, which would show the frame's tooltip over the
// controls inside it; the request stops at the frame instead, with no tooltip.
class FrameTooltipsOnFramesOnly : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        const auto* frame = static_cast<QWidget*>(watched);
        if (frame->childAt(static_cast<QHelpEvent*>(event)->pos()) == nullptr)
            return false;
        QToolTip::hideText();
        event->accept();
        return true;
    }
};

void KeepFrameTooltipsOnFrames(QWidget& window)
{
    auto* filter = new FrameTooltipsOnFramesOnly(&window);
    for (QGroupBox* frame : window.findChildren<QGroupBox*>())
        frame->installEventFilter(filter);
}

} // namespace

void frmMain::ApplyWindowLayout()
{
    SongFace::InstallSubstitutes();
    // Fixed size, close button only.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(Caption());
    setWindowIcon(WindowIcon());
    ApplyFractionalPointSizes(*this);
    KeepWindowFontInFrames(*this);
    ShowStartTexts(*this);
    DrawCaptionsOnBorders(*this);
    KeepFrameTooltipsOnFrames(*this);
    ui->txtMonitor->setText(MonitorStartText());
    ui->txtMonitor->setFocus();
    installEventFilter(new CentreOnFirstShow(this));
}
