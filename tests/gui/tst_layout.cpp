// The main window as laid out: every control's frame, place, visibility, font, colour, text, entries
// and tooltip against the layout tables; the tab order; the window itself; the monitor's start text;
// the status lamp; the icon. Run once as it is and once in each other language of the build (KT540_LANG=en):
// the texts are the translations that the language's translation file gives the table's texts, none is
// clipped, and no Chinese is left.

#include "simplifiedonly.h"
#include "translationtable.h"
#include "windowfixture.h"

#include <app/translations.h>
#include <mainwindow/monitorbox.h>
#include <windowkit/product.h>
#include <mainwindow/shapewidget.h>
#include <windowkit/songface.h>

#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <vector>

namespace {

// List and Combo are both QComboBox: a List is read-only, while a Combo can be edited and so can
// show a prompt with no entry chosen. IsOfKind tells them apart by that.
enum class Kind { Label, Frame, Button, TextBox, List, Combo, Monitor, Shape };
// Bits to be combined with |. A control inside a hidden frame carries Hidden itself, because the
// visibility test counts hidden parents too.
enum Flags { Plain = 0, Bold = 1, Blue = 2, Hidden = 4 };

// Point size shared by the controls that keep the window's own font size.
constexpr double Win = 14.25; // the window font
// For controls that tabOrderFromMonitor leaves out, such as frames and the label.
constexpr int NoTab = -1;
// Marks a list whose entries are put in when the window loads, so the table cannot know them;
// controls() then skips the comparison of entries.
constexpr const char* FilledAtLoad = nullptr;

// Places are kept in twips, 1440 to the inch; at 96 pixels to the inch that makes 15 twips a
// pixel. Pixels() converts them.
struct Twips
{
    int left, top, width, height;
};

// One row of the expected layout. Texts are in the source language and pass through Shown() before
// they are compared. The place is relative to the parent named by frame, or to the window when
// frame is nullptr.
struct Control
{
    const char* name;
    const char* frame; // nullptr: on the window
    Kind kind;
    Twips place;
    // Also decides which tests apply: at 0 the font checks and the fit test are left out.
    double points; // 0: no text
    int flags;
    // Order of the Tab key, compared by size alone; gaps in the numbers do no harm.
    int tab;
    // For a read-only list this is empty, as no entry is chosen at the start. The monitor's text
    // is not compared here but in monitorStartText.
    const char* text;    // caption, text, or an editable list's prompt
    const char* entries; // list entries separated by '|'
    const char* tip;
};

const char* const AllSetTip = "选择参数后点击可一次性设置所有口的参数";
// The order counts too: Entries() joins a list's items in sequence with the same separator and
// compares the whole text.
const char* const Baud = "1200|2400|4800|9600|19200|38400|43000|56000|57600|115200|128000|230400|256000|460800|"
                         "500000|512000|600000|750000|921600|1000000|1500000|2000000";
const char* const Channels = "从机口|主口1|主口2|主口3|主口4|主口5";

using K = Kind;
// clang-format off
const Control Layout[] = {
    // name          frame      kind        place                        points flags        tab    text                      entries          tooltip
    {"Label5",       nullptr,   K::Label,   {225, 120, 6480, 615},       27.75, Bold | Blue, NoTab, "KT540调试软件",           "", ""},
    {"Frame1",       nullptr,   K::Frame,   {240, 840, 1530, 1095},      9,     Plain,       NoTab, "通迅口",                  "", ""},
    {"Command12",    nullptr,   K::Button,  {3120, 1200, 1575, 615},     Win,   Plain,       57,    "进入设置",                "", "设备上电2秒内发送可进入设置模式，设置完成后重启模块即可正常工作"},
    {"CHn",          nullptr,   K::Combo,   {5160, 1440, 1575, 330},     10.5,  Blue,        58,    "选择通道后再进行操作",    Channels, ""},
    {"Frame7",       nullptr,   K::Frame,   {240, 2280, 3135, 855},      10.5,  Blue,        NoTab, "波特率",                  "", ""},
    {"Command13",    nullptr,   K::Button,  {2160, 2280, 1095, 285},     9,     Plain,       59,    "ALL SET",                 "", AllSetTip},
    {"Frame5",       nullptr,   K::Frame,   {3600, 2280, 3135, 855},     10.5,  Blue,        NoTab, "有数据溢出时间",          "", ""},
    {"Frame24",      nullptr,   K::Frame,   {240, 3240, 3135, 855},      10.5,  Blue,        NoTab, "停止位",                  "", ""},
    {"Frame4",       nullptr,   K::Frame,   {3600, 3240, 3135, 810},     10.5,  Blue,        NoTab, "字节长度",                "", "(-12.8-12.7)"},
    {"Frame23",      nullptr,   K::Frame,   {240, 4200, 3135, 885},      10.5,  Blue,        NoTab, "校验",                    "", ""},
    {"Frame9",       nullptr,   K::Frame,   {3600, 4200, 3135, 885},     10.5,  Plain,       NoTab, "模式",                    "", ""},
    {"Frame6",       nullptr,   K::Frame,   {240, 5280, 3135, 855},      10.5,  Plain,       NoTab, "从机无数据溢出时间（10MS）", "", ""},
    {"Command23",    nullptr,   K::Button,  {5640, 6240, 825, 330},      Win,   Plain,       29,    "CLR",                     "", ""},
    {"txtMonitor",   nullptr,   K::Monitor, {240, 6360, 6570, 1605},     9,     Plain,       0,     "",                        "", ""},

    {"ComboPort",    "Frame1",  K::List,    {120, 240, 1215, 300},       9,     Plain,       13,    "",                        FilledAtLoad, ""},
    {"cmdClosePort", "Frame1",  K::Button,  {120, 600, 555, 345},        9,     Plain,       11,    "关闭",                    "", ""},
    {"cmdOpenPort",  "Frame1",  K::Button,  {840, 585, 585, 345},        9,     Plain,       12,    "打开",                    "", ""},
    {"Command1",     "Frame1",  K::Button,  {4320, 240, 1335, 735},      Win,   Hidden,      16,    "自动查找",                "", "请先关闭串口"},
    {"Command6",     "Frame7",  K::Button,  {120, 360, 735, 375},        Win,   Plain,       7,     "设置",                    "", ""},
    {"bt",           "Frame7",  K::List,    {960, 360, 1215, 330},       10.5,  Plain,       10,    "",                        Baud, "USB转换器最高可到2M"},
    {"Command7",     "Frame7",  K::Button,  {2280, 360, 735, 375},       Win,   Plain,       8,     "读取",                    "", ""},
    {"Command21",    "Frame5",  K::Button,  {120, 360, 855, 375},        Win,   Plain,       4,     "设置",                    "", ""},
    {"OverTimer",    "Frame5",  K::TextBox, {1080, 360, 855, 375},       Win,   Plain,       9,     "",                        "", "接收有数据溢出时间(字节长度) MODBUS协议一般设置3或4"},
    {"Command20",    "Frame5",  K::Button,  {2160, 360, 855, 375},       Win,   Plain,       5,     "读取",                    "", ""},
    {"Command17",    "Frame5",  K::Button,  {1920, 0, 1095, 285},        9,     Plain,       63,    "ALL SET",                 "", AllSetTip},
    {"Command64",    "Frame24", K::Button,  {120, 360, 735, 375},        Win,   Plain,       20,    "设置",                    "", ""},
    {"usart_stop",   "Frame24", K::List,    {960, 360, 1215, 330},       10.5,  Plain,       18,    "",                        "1.0|1.5|2.0|0.5", "PC端不支持1.5，可使用2.0停止位测试"},
    {"Command65",    "Frame24", K::Button,  {2280, 360, 735, 375},       Win,   Plain,       19,    "读取",                    "", ""},
    {"Command14",    "Frame24", K::Button,  {1920, 0, 1095, 285},        9,     Plain,       60,    "ALL SET",                 "", AllSetTip},
    {"Command34",    "Frame4",  K::Button,  {120, 360, 855, 375},        Win,   Plain,       26,    "设置",                    "", ""},
    {"BitLength",    "Frame4",  K::List,    {1080, 360, 975, 330},       10.5,  Plain,       28,    "",                        "8b|7b|6b|5b", "可选5~8位"},
    {"Command35",    "Frame4",  K::Button,  {2160, 360, 855, 375},       Win,   Plain,       27,    "读取",                    "", ""},
    {"Command16",    "Frame4",  K::Button,  {1920, 0, 1095, 285},        9,     Plain,       62,    "ALL SET",                 "", AllSetTip},
    {"Command60",    "Frame23", K::Button,  {120, 360, 735, 375},        Win,   Plain,       22,    "设置",                    "", ""},
    {"usart_PS",     "Frame23", K::List,    {960, 360, 1215, 330},       10.5,  Plain,       24,    "",                        "NONE|ODD|EVEN", "可选三种"},
    {"Command55",    "Frame23", K::Button,  {2280, 360, 735, 375},       Win,   Plain,       23,    "读取",                    "", ""},
    {"Command15",    "Frame23", K::Button,  {1920, 0, 1095, 285},        9,     Plain,       61,    "ALL SET",                 "", AllSetTip},
    {"Command28",    "Frame9",  K::Button,  {120, 360, 735, 375},        Win,   Plain,       67,    "设置",                    "", ""},
    {"work_mode",    "Frame9",  K::List,    {960, 360, 1215, 330},       10.5,  Plain,       65,    "",                        "边收边发|收完再发", "可选三种"},
    {"Command25",    "Frame9",  K::Button,  {2280, 360, 735, 375},       Win,   Plain,       66,    "读取",                    "", ""},
    {"Command9",     "Frame6",  K::Button,  {120, 360, 855, 375},        Win,   Plain,       51,    "设置",                    "", ""},
    {"tadjust",      "Frame6",  K::TextBox, {1080, 360, 855, 375},       Win,   Plain,       53,    "0",                       "", "从机返回数据需要的时间的最大值，一个值为10MS"},
    {"Command10",    "Frame6",  K::Button,  {2160, 360, 855, 375},       Win,   Plain,       52,    "读取",                    "", ""},

    {"Frame15",      nullptr,   K::Frame,   {1920, 1080, 975, 810},      10.5,  Hidden,      NoTab, "地址",                    "", ""},
    {"Slaveaddr",    "Frame15", K::TextBox, {105, 315, 735, 375},        Win,   Hidden,      34,    "0",                       "", "需要配置的设备的站地址,0为广播地址"},
    {"Frame2",       nullptr,   K::Frame,   {10680, 2280, 3135, 855},    10.5,  Hidden,      NoTab, "自动发送功能",            "", ""},
    {"Command19",    "Frame2",  K::Button,  {120, 360, 855, 375},        Win,   Hidden,      36,    "打开",                    "", ""},
    {"Command22",    "Frame2",  K::Button,  {1080, 360, 855, 375},       Win,   Hidden,      37,    "关闭",                    "", ""},
    {"Command2",     "Frame2",  K::Button,  {2040, 360, 855, 375},       Win,   Hidden,      38,    "读取",                    "", ""},
    {"Frame3",       nullptr,   K::Frame,   {10680, 480, 3135, 855},     10.5,  Hidden,      NoTab, "实时温度",                "", ""},
    {"TC",           "Frame3",  K::TextBox, {240, 360, 1695, 375},       Win,   Hidden,      49,    "",                        "", ""},
    {"Command8",     "Frame3",  K::Button,  {2160, 360, 855, 375},       Win,   Hidden,      48,    "读取",                    "", ""},
    {"Frame8",       nullptr,   K::Frame,   {10680, 6120, 3135, 855},    10.5,  Hidden,      NoTab, "模块温度",                "", ""},
    {"Module_T",     "Frame8",  K::TextBox, {240, 360, 1695, 375},       Win,   Hidden,      55,    "1",                       "", ""},
    {"Command11",    "Frame8",  K::Button,  {2160, 360, 855, 375},       Win,   Hidden,      56,    "读取",                    "", ""},
    {"Frame11",      nullptr,   K::Frame,   {10680, 5160, 3135, 810},    10.5,  Hidden,      NoTab, "ID",                      "", ""},
    {"random_ID",    "Frame11", K::TextBox, {105, 315, 1695, 375},       Win,   Hidden,      32,    "",                        "", "硬件随机编号"},
    {"Command36",    "Frame11", K::Button,  {2025, 315, 855, 375},       Win,   Hidden,      31,    "读取",                    "", ""},
    {"Frame12",      nullptr,   K::Frame,   {10680, 4200, 3135, 855},    10.5,  Hidden,      NoTab, "自动发送协议",            "", ""},
    {"Command3",     "Frame12", K::Button,  {120, 360, 735, 375},        Win,   Hidden,      42,    "设置",                    "", ""},
    {"protocol",     "Frame12", K::Combo,   {960, 360, 1215, 330},       10.5,  Hidden,      40,    "请选择",                  "协议1|协议2", "不支持43000"},
    {"Command24",    "Frame12", K::Button,  {2280, 360, 735, 375},       Win,   Hidden,      41,    "读取",                    "", ""},
    {"Frame13",      nullptr,   K::Frame,   {10680, 3240, 3135, 855},    10.5,  Hidden,      NoTab, "自动发送时间间隔（0.1S）", "", ""},
    {"Command27",    "Frame13", K::Button,  {120, 360, 855, 375},        Win,   Hidden,      46,    "设置",                    "", ""},
    {"SNEDTIME",     "Frame13", K::TextBox, {1080, 360, 975, 375},       Win,   Hidden,      44,    "10",                      "", ""},
    {"Command26",    "Frame13", K::Button,  {2160, 360, 855, 375},       Win,   Hidden,      45,    "读取",                    "", ""},

    {"autosenden",   nullptr,   K::Shape,   {13920, 2640, 375, 375},     0,     Hidden,      NoTab, "",                        "", ""},
};
// clang-format on

QRect Pixels(const Twips& t)
{
    // Each of the four numbers is rounded by itself. Frame1's {240, 840, 1530, 1095} becomes 16,
    // 56, 102, 73.
    const auto px = [](int twips) { return qRound(twips / 15.0); };
    return {px(t.left), px(t.top), px(t.width), px(t.height)};
}

// The text a control shows, and the colour role it is drawn in.
QString ShownText(const QWidget* w, Kind kind)
{
    // The widget must really be of the given kind, since a cast that does not match gives a null
    // pointer which is dereferenced here. controls() therefore checks IsOfKind first.
    switch (kind) {
    case Kind::Label: return qobject_cast<const QLabel*>(w)->text();
    case Kind::Frame: return qobject_cast<const QGroupBox*>(w)->title();
    case Kind::Button: return qobject_cast<const QAbstractButton*>(w)->text();
    case Kind::TextBox: return qobject_cast<const QLineEdit*>(w)->text();
    case Kind::List:
    // An editable list returns the text in its edit field, so the prompt appears here although the
    // current index is -1.
    case Kind::Combo: return qobject_cast<const QComboBox*>(w)->currentText();
    // Neither has a text to compare in this way, so both fall through to the empty result.
    case Kind::Monitor:
    case Kind::Shape: break;
    }
    return {};
}

// Widgets take their text colour from different palette roles. The blue check has to read the role
// the widget draws with, or it would look at a colour that is never shown.
QPalette::ColorRole TextRole(Kind kind)
{
    switch (kind) {
    case Kind::Label:
    case Kind::Frame: return QPalette::WindowText;
    case Kind::Button: return QPalette::ButtonText;
    default: return QPalette::Text;
    }
}

bool IsOfKind(const QWidget* w, Kind kind)
{
    // Null for anything that is not a QComboBox, which makes both list cases below false instead
    // of crashing.
    const auto* list = qobject_cast<const QComboBox*>(w);
    switch (kind) {
    case Kind::Label: return qobject_cast<const QLabel*>(w);
    case Kind::Frame: return qobject_cast<const QGroupBox*>(w);
    case Kind::Button: return qobject_cast<const QPushButton*>(w);
    case Kind::TextBox: return qobject_cast<const QLineEdit*>(w);
    // Without the editable test a prompt list and a plain list could be swapped without notice.
    case Kind::List: return list && !list->isEditable();
    case Kind::Combo: return list && list->isEditable();
    case Kind::Monitor: return qobject_cast<const MonitorBox*>(w);
    case Kind::Shape: return qobject_cast<const ShapeWidget*>(w);
    }
    return false;
}

// Joined in the form the table uses, so that one comparison covers the number, order and wording
// of the entries.
QString Entries(const QComboBox* list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    return entries.join('|');
}

// Compared for equality with each control's text colour; controls without the Blue flag must
// differ from it.
const QColor BlueText(0, 0, 255);

// The translation file of this run's language; empty in the source language.
QString TranslationFile;
const Languages::Language* Language = &Languages::Source();

// A text of the table as the window shows it in the language of this run.
QString Shown(const char* text)
{
    // Built on the first call and kept for the run, so TranslationFile must have its final value
    // before then. main() sets it before the tests start.
    static const TranslationTable translation(TranslationFile);
    const QString source = QString::fromUtf8(text);
    // Texts are looked up in the context frmMain, the name of the window's class.
    return TranslationFile.isEmpty() ? source : translation(QStringLiteral("frmMain"), source);
}

// Entries are translated one by one, because each is a text of its own in the translation file.
// The joined text of the table would not be found there.
QString ShownEntries(const char* entries)
{
    QStringList shown;
    for (const QString& entry : QString::fromUtf8(entries).split('|'))
        shown << Shown(entry.toUtf8().constData());
    return shown.join('|');
}

bool HasChinese(const QString& text)
{
    // Three ranges: CJK punctuation (3000 to 303F), the ideographs (4E00 to 9FFF) and the
    // full-width forms (FF00 to FFEF). The last catches leftovers such as the brackets in "（10MS）"
    // when the words around them are translated.
    static const QRegularExpression han(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(han);
}

// The texts a control shows: its text or caption, and a list's entries and prompt.
QStringList AllTexts(const QWidget* w, Kind kind)
{
    QStringList texts{ShownText(w, kind)};
    if (const auto* list = qobject_cast<const QComboBox*>(w)) {
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        // The prompt is read from the property as well, since the edit field shows it only until
        // an entry is chosen. For a list without that property the result is an empty text.
        texts << list->property("startText").toString();
    }
    // An empty text needs no room and has nothing to translate. This also drops the current text
    // of a list with no entry chosen.
    texts.removeAll(QString());
    return texts;
}

// The width a control gives its text: a button's contents, a list's text field, a label's width, a
// frame's caption up to its right corner.
int Room(QWidget* w, Kind kind)
{
    // The room depends on the widget style's borders and arrow, so the style is asked instead of
    // subtracting fixed margins.
    QStyle* style = w->style();
    switch (kind) {
    case Kind::Button: {
        QStyleOptionButton option;
        option.initFrom(w);
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, w).width();
    }
    case Kind::List:
    case Kind::Combo: {
        QStyleOptionComboBox option;
        option.initFrom(w);
        // initFrom fills in only what widgets have in common. Whether the list is editable must be
        // set here, as a style may place the edit field differently for the two.
        option.editable = kind == Kind::Combo;
        option.subControls = QStyle::SC_All;
        return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, w).width();
    }
    case Kind::Label: return w->width();
    // Zero makes any text fail. Frames do not get here because translatedTextsFit handles them
    // apart, and its rows leave out text boxes, the monitor and the shape.
    default: return 0;
    }
}

// Where a frame draws its caption, in the window's coordinates.
QRect CaptionPlace(QGroupBox* frame)
{
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    // The style works out the caption's rectangle from this text; without it the place would not
    // depend on the caption's length.
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect caption =
        frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    // The style answers in the frame's coordinates. Window coordinates let the caption be compared
    // with buttons that have another parent.
    return caption.translated(frame->mapTo(frame->window(), QPoint(0, 0)));
}

} // namespace

// The slots ending in _data supply the rows for the slot named without the ending. Tests that need
// a window create their own, so nothing one test changes reaches the next.
class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void controls_data();
    void controls();
    void tabOrderFromMonitor();
    void window();
    void monitorStartText();
    void timers();
    void shapeColour_data();
    void shapeColour();
    void songFaceRenders();
    void iconImages();
    void translatedTextsFit_data();
    void translatedTextsFit();
    void translatedWindowHasNoChinese();
};

// A row carries the index into Layout, a plain int that QtTest can store. The row is named after
// the control, so a failure names it and one control can be run alone.
void TestLayout::controls_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(std::size(Layout)); ++row)
        QTest::newRow(Layout[row].name) << row;
}

// Compares one control with its row, from the general to the particular. The kind comes first
// because the text and colour helpers rely on it.
void TestLayout::controls()
{
    QFETCH(int, row);
    const Control& c = Layout[row];
    WindowFixture f;
    QWidget* w = f.child(c.name);
    QVERIFY2(w, c.name);

    QVERIFY(IsOfKind(w, c.kind));
    QCOMPARE(w->parentWidget()->objectName(), QString::fromLatin1(c.frame ? c.frame : "frmMain"));
    // Both sides are relative to the parent: ComboPort's 120, 240 means 8, 16 pixels inside
    // Frame1.
    QCOMPARE(w->geometry(), Pixels(c.place));
    // isVisibleTo tells whether the control would show if the window did, so the window need not
    // be opened for this.
    QCOMPARE(w->isVisibleTo(f.window.get()), !(c.flags & Hidden));
    QCOMPARE(w->toolTip(), Shown(c.tip));
    QVERIFY(w->isEnabled() || QByteArray(c.name) == "cmdClosePort"); // closed port: Close is off

    if (c.points > 0) {
        // This is the family asked for, which is the same on every machine. The face really used
        // is the business of songFaceRenders.
        QCOMPARE(w->font().family(), QStringLiteral("宋体"));
        QCOMPARE(w->font().pointSizeF(), c.points);
        QCOMPARE(w->font().bold(), bool(c.flags & Bold));
        // Compares two yes-or-no answers, so a control that is blue without the flag fails as well
        // as one that lacks the blue.
        QCOMPARE(w->palette().color(QPalette::Active, TextRole(c.kind)) == BlueText, bool(c.flags & Blue));
    }
    if (c.kind != Kind::Monitor && c.kind != Kind::Shape)
        QCOMPARE(ShownText(w, c.kind), Shown(c.text));
    if (c.kind == Kind::Label || c.kind == Kind::TextBox) {
        const Qt::Alignment alignment = c.kind == Kind::Label ? qobject_cast<QLabel*>(w)->alignment()
                                                              : qobject_cast<QLineEdit*>(w)->alignment();
        QVERIFY(alignment & Qt::AlignHCenter);
    }
    // Applies to both kinds of list: none has an entry chosen at the start, ComboPort included.
    if (auto* list = qobject_cast<QComboBox*>(w)) {
        QCOMPARE(list->currentIndex(), -1);
        if (c.entries != FilledAtLoad)
            QCOMPARE(Entries(list), ShownEntries(c.entries));
    }
}

// The caret starts in the monitor; Tab then walks the shown, enabled controls by their tab numbers.
void TestLayout::tabOrderFromMonitor()
{
    // Key presses move the focus only in an active window, so the test shows it and waits.
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));

    std::vector<const Control*> order;
    for (const Control& c : Layout) {
        // With the port closed cmdClosePort is disabled and Tab passes over it. That is why number
        // 11 is missing between bt (10) and cmdOpenPort (12).
        if (c.tab != NoTab && !(c.flags & Hidden) && f.child(c.name)->isEnabled())
            order.push_back(&c);
    }
    std::sort(order.begin(), order.end(), [](const Control* a, const Control* b) { return a->tab < b->tab; });
    QStringList expected;
    for (const Control* c : order)
        expected << QString::fromLatin1(c->name);
    expected << QStringLiteral("txtMonitor"); // round again
    // The first names are written out, so a mistake in the table or in the filter above cannot
    // quietly shape the expected order.
    QCOMPARE(expected.mid(0, 9), QStringList({"txtMonitor", "Command21", "Command20", "Command6", "Command7",
                                              "OverTimer", "bt", "cmdOpenPort", "ComboPort"}));

    // The first name comes from the window itself, so the final comparison also shows that the
    // caret starts in the monitor.
    QStringList walked;
    walked << QApplication::focusWidget()->objectName();
    // Stops after as many steps as expected has names, so a wrong order or a control that keeps
    // the focus ends in a failed comparison, not in an endless loop.
    while (walked.size() < expected.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, expected);
}

void TestLayout::window()
{
    WindowFixture f;
    frmMain& w = *f.window;
    const QString address = QString::fromUtf8(Product::MakerWebAddress);
    // An empty address would leave the title comparison below with little to prove.
    QVERIFY(!address.isEmpty());
    // The translated title keeps its %1, which is filled in afterwards with the address in
    // capitals.
    QCOMPARE(w.windowTitle(), Shown("KT540 调试软件 %1").arg(address.toUpper()));

    QCOMPARE(w.size(), QSize(466, 590));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    QCOMPARE(w.minimumSize(), w.size());
    QCOMPARE(w.maximumSize(), w.size());
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // With this hint the title bar gets just the buttons that are asked for, which is why the
    // absence of minimise and maximise is checked too.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    QCOMPARE(w.font().family(), QStringLiteral("宋体"));
    QCOMPARE(w.font().pointSizeF(), 14.25);
    QVERIFY(!w.font().bold());
    QVERIFY(w.windowIcon().availableSizes().contains(QSize(24, 24)));

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The window has to be on the screen by now: its frame, with the title bar, is known only
    // then. The available geometry leaves out areas such as a task bar.
    const QPoint offCentre = w.frameGeometry().center() - w.screen()->availableGeometry().center();
    // Allows a total of 2 pixels for the rounding of centres: an offset of 1 across and -1 down
    // passes, 2 and 1 does not.
    QVERIFY2(offCentre.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
}

void TestLayout::monitorStartText()
{
    WindowFixture f;
    QString text;
    for (const char* line : {"设置使用方法：", "先选择串口号，打开串口", "在设备上电两秒内点“进入设置”",
                             "在收到返回数据后，POWER灯会快闪", "然后就可以进行参数设置了"})
        text += Shown(line) + QStringLiteral("\r\n");
    QCOMPARE(f.window->MonitorText(), text);
    if (!TranslationFile.isEmpty()) { // the steps name the button as it is shown, in the language's quotes
        const QString button = f.child<QPushButton>("Command12")->text();
        QVERIFY(text.contains(QStringLiteral("\"%1\"").arg(button)) || text.contains(QStringLiteral("「%1」").arg(button)));
    }
}

// State of the two timers in a window that has just been built, with no port opened: the reply
// timer has its interval set but is not running.
void TestLayout::timers()
{
    WindowFixture f;
    auto* reply = f.window->findChild<QTimer*>(QStringLiteral("Timer1"));
    auto* poll = f.window->findChild<QTimer*>(QStringLiteral("timerPCComm"));
    QVERIFY(reply && poll);
    QCOMPARE(reply->interval(), 300);
    QVERIFY(!reply->isActive());
    QVERIFY(!poll->isActive()); // the port is closed: nothing to poll
}

// The number holds the colour as 00BBGGRR, red lowest. In the mixed row 0x00123456 therefore means
// red 56, green 34 and blue 12, three different values that show up any swap.
void TestLayout::shapeColour_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<quint32>("number");
    QTest::addColumn<QColor>("colour");
    // With set false the number is ignored and the colour comes from the layout itself.
    QTest::newRow("as laid out") << false << 0U << QColor(64, 64, 64);
    QTest::newRow("red is the low byte") << true << 0x000000FFU << QColor(255, 0, 0);
    QTest::newRow("green") << true << 0x0000FF00U << QColor(0, 255, 0);
    QTest::newRow("blue is the high byte") << true << 0x00FF0000U << QColor(0, 0, 255);
    QTest::newRow("mixed") << true << 0x00123456U << QColor(0x56, 0x34, 0x12);
}

// The lamp shows its fill colour inside and the window's background at its corners.
void TestLayout::shapeColour()
{
    QFETCH(bool, set);
    QFETCH(quint32, number);
    QFETCH(QColor, colour);
    WindowFixture f;
    auto* lamp = f.child<ShapeWidget>("autosenden");
    QVERIFY(lamp);
    if (set)
        lamp->setFillColorNumber(number);
    QCOMPARE(lamp->fillColor(), colour);

    // The lamp is hidden and lies outside the visible part of the window, so it is drawn into a
    // picture of its own instead of being taken from the screen.
    const QImage picture = lamp->grab().toImage();
    // The centre is taken from the picture, not from the widget, so it is right when the screen
    // has more than one picture pixel for each unit.
    QCOMPARE(picture.pixelColor(picture.rect().center()), colour);
    QCOMPARE(picture.pixelColor(0, 0), lamp->palette().color(QPalette::Window));
}

// Every text asks for 宋体; on a machine without it a Song face with the Chinese glyphs stands in.
void TestLayout::songFaceRenders()
{
    WindowFixture f;
    const QFont font = f.window->font();
    const QStringList songFaces = QStringList{"宋体"} + SongFace::Faces();
    QVERIFY2(songFaces.contains(QFontInfo(font).family()), qPrintable(QFontInfo(font).family()));
    QVERIFY(QFontMetrics(font).inFontUcs4(U'设'));
    QVERIFY(QFontMetrics(font).inFontUcs4(U'設'));
}

// The icon's two renditions: a 256-colour image and a 32-bit one of the same picture.
void TestLayout::iconImages()
{
    const QImage indexed(QStringLiteral(":/kt540/icons/kt540-config-24-indexed.png"));
    const QImage full(QStringLiteral(":/kt540/icons/kt540-config-24.png"));
    QCOMPARE(indexed.size(), QSize(24, 24));
    QCOMPARE(full.size(), QSize(24, 24));
    QCOMPARE(indexed.format(), QImage::Format_Indexed8);
    QVERIFY(indexed.colorCount() <= 256);
    QVERIFY(full.hasAlphaChannel());
    QCOMPARE(full.depth(), 32);

    // Counts the fully opaque pixels that are compared, so that the test cannot pass without
    // comparing any.
    int opaque = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const QColor colour = indexed.pixelColor(x, y);
            // Pixels that are clear or half clear in the indexed image are left out, so the two
            // may differ there.
            if (colour.alpha() != 255)
                continue;
            ++opaque;
            QCOMPARE(full.pixelColor(x, y), colour);
        }
    }
    // A 24 by 24 icon has 576 pixels, so more than 192 of them must be opaque.
    QVERIFY(opaque > 24 * 24 / 3); // a picture, not an empty frame
}

// Leaves out what has no fixed caption to fit: text boxes, the monitor, and the shape with its 0
// points. Hidden controls stay in.
void TestLayout::translatedTextsFit_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(std::size(Layout)); ++row) {
        if (Layout[row].points > 0 && Layout[row].kind != Kind::TextBox && Layout[row].kind != Kind::Monitor)
            QTest::newRow(Layout[row].name) << row;
    }
}

// Each translated text fits the room its control gives it in the control's own font (a prompt too, and
// every entry of a list); a caption ends before the frame's right corner and before a button that lies
// on the frame's top edge. The Chinese window keeps its original look, whose channel prompt is wider
// than its list.
void TestLayout::translatedTextsFit()
{
    if (TranslationFile.isEmpty())
        QSKIP("a translated window only");
    QFETCH(int, row);
    const Control& c = Layout[row];
    WindowFixture f;
    QWidget* w = f.child(c.name);
    const QFontMetrics metrics(w->font());

    // A frame has no inner room to measure; its caption is checked by place, against the frame's
    // corner and the buttons.
    if (auto* frame = qobject_cast<QGroupBox*>(w)) {
        const QRect caption = CaptionPlace(frame);
        // Back from window to frame coordinates, because the margins below are counted from the
        // frame's own edges.
        const QRect inFrame = caption.translated(-frame->mapTo(f.window.get(), QPoint(0, 0)));
        // The caption must leave as much space on the right as on the left: in a frame 102 pixels
        // wide, one that begins at 8 has to end before 94.
        QVERIFY2(inFrame.right() < frame->width() - inFrame.left(), qPrintable(frame->title()));
        // Searches the whole window, because such a button may belong to the frame or not:
        // Command17 is a child of Frame5, while Command13 lies over Frame7 but belongs to the
        // window. Window coordinates suit both.
        for (QPushButton* button : f.window->findChildren<QPushButton*>()) {
            const QRect place(button->mapTo(f.window.get(), QPoint(0, 0)), button->size());
            // Hidden buttons may overlap, since they cover nothing.
            QVERIFY2(!button->isVisibleTo(f.window.get()) || !place.intersects(caption),
                     qPrintable(frame->title() + QStringLiteral(" under ") + button->objectName()));
        }
        // Room() gives 0 for a frame, so going on would fail any caption.
        return;
    }
    const int room = Room(w, c.kind);
    // A list is measured with each of its entries, so the widest one decides, not the one that
    // happens to be chosen.
    for (const QString& text : AllTexts(w, c.kind)) {
        const int width = metrics.horizontalAdvance(text);
        QVERIFY2(width <= room, qPrintable(QStringLiteral("\"%1\" is %2 px wide, %3 has %4 px")
                                               .arg(text).arg(width).arg(QLatin1String(c.name)).arg(room)));
    }
}

void TestLayout::translatedWindowHasNoChinese()
{
    if (TranslationFile.isEmpty())
        QSKIP("a translated window only");
    WindowFixture f;
    QStringList texts{f.window->windowTitle(), f.window->MonitorText()};
    for (const Control& c : Layout) {
        QWidget* w = f.child(c.name);
        texts << AllTexts(w, c.kind) << w->toolTip();
    }
    // A Chinese translation writes the other script: Traditional characters, no Simplified-only one.
    const bool chinese = QString::fromUtf8(Language->code).startsWith(QLatin1String("zh"));
    if (chinese)
        QVERIFY2(!SimplifiedOnly::Characters().isEmpty(), "no list of Simplified-only characters: install unicode-data");
    for (const QString& text : texts) {
        if (chinese)
            QVERIFY2(SimplifiedOnly::In(text).isEmpty(), qPrintable(text + QStringLiteral(": ") + SimplifiedOnly::In(text)));
        else
            QVERIFY2(!HasChinese(text), qPrintable(text));
    }
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const Languages::Language& language = Translations::Apply(QApplication::arguments());
    Language = &language;
    if (language.translation != nullptr)
        TranslationFile = QStringLiteral(KT540_TRANSLATIONS_DIR "/%1.ts").arg(QString::fromUtf8(language.translation));
    QTEST_SET_MAIN_SOURCE_PATH
    TestLayout test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_layout.moc"
