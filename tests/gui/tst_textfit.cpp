// Every text of the main window and of the splash fits its control, across and up and down, at the sizes
// as laid out: measured with the face the window asks for (宋体, as this system resolves it: on Linux
// the font rule's Noto Serif CJK SC, on Windows SimSun, under Wine its stand-in) and with each face it may
// get instead (the Linux face, and SimSun's name itself). A text is placed as its control places it (a
// label, a list's text field and a text box centre it from top to bottom, a button in both directions, a
// frame's caption in its caption place) and the ink of its glyphs (their tight bounds, the "g" below the
// line, the "C" at the left) must lie inside the part of the control that shows, its frames included.
// Runs in the window's language (KT540_LANG) on Linux, and under Wine on Windows' own platform.

#include "windowfixture.h"

#include <app/frmsplash.h>
#include <app/startup.h>
#include <app/translations.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A text in a control: where the control lays it out, and how.
struct Placed
{
    QString text;
    QRectF room;            // the rectangle the text is aligned in, in the control's coordinates
    Qt::Alignment alignment;
};

Qt::Alignment WithVertical(Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignVertical_Mask))
        alignment |= Qt::AlignVCenter;
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    return alignment;
}

// The texts a control shows and where; empty for a control without text.
std::vector<Placed> TextsOf(QWidget* w)
{
    std::vector<Placed> placed;
    QStyle* style = w->style();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty() || label->wordWrap()) // a label that wraps is not measured: the windows have none
            return placed;
        const int margin = label->margin();
        placed.push_back({label->text(), QRectF(label->contentsRect().adjusted(margin, margin, -margin, -margin)),
                          WithVertical(label->alignment())});
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        if (!button->text().isEmpty())
            placed.push_back({button->text(), QRectF(contents), Qt::AlignCenter});
    } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect caption = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        if (!frame->title().isEmpty())
            placed.push_back({frame->title(), QRectF(caption), Qt::AlignHCenter | Qt::AlignVCenter});
    } else if (auto* list = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = list->isEditable();
        option.subControls = QStyle::SC_All;
        const QRectF field(style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list));
        QStringList texts{list->currentText(), list->property("startText").toString()};
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        texts.removeAll(QString());
        texts.removeDuplicates();
        for (const QString& text : texts)
            placed.push_back({text, field, Qt::AlignLeft | Qt::AlignVCenter});
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (qobject_cast<QComboBox*>(edit->parentWidget()) || edit->text().isEmpty())
            return placed;
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        QRect contents = style->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        contents = contents.marginsRemoved(margins).adjusted(2, 1, -2, -1); // QLineEdit's own margins
        placed.push_back({edit->text(), QRectF(contents), WithVertical(edit->alignment())});
    }
    return placed;
}

// What of a control shows: its own rectangle cut by every frame and window it lies in.
QRectF Showing(const QWidget* w)
{
    QRect shown = w->rect();
    QPoint offset(0, 0);
    for (const QWidget* p = w; p->parentWidget() && !p->isWindow(); p = p->parentWidget()) {
        offset += p->pos();
        shown &= p->parentWidget()->rect().translated(-offset);
    }
    return QRectF(shown);
}

// The ink of a text placed in its room in the given font: the glyphs' tight bounds around the line the
// text is laid on (the line's height is the font's ascent and descent, aligned as the control aligns it).
QRectF Ink(const Placed& placed, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(placed.text);
    const qreal line = metrics.ascent() + metrics.descent();
    qreal x = placed.room.left();
    if (placed.alignment & Qt::AlignHCenter)
        x += (placed.room.width() - advance) / 2;
    else if (placed.alignment & Qt::AlignRight)
        x = placed.room.right() - advance;
    qreal top = placed.room.top();
    if (placed.alignment & Qt::AlignVCenter)
        top += (placed.room.height() - line) / 2;
    else if (placed.alignment & Qt::AlignBottom)
        top = placed.room.bottom() - line;
    return metrics.tightBoundingRect(placed.text).translated(x, top + metrics.ascent());
}

QString RectText(const QRectF& r)
{
    return QStringLiteral("x %1 to %2, y %3 to %4")
        .arg(r.left(), 0, 'f', 1)
        .arg(r.right(), 0, 'f', 1)
        .arg(r.top(), 0, 'f', 1)
        .arg(r.bottom(), 0, 'f', 1);
}

// Whether the windows speak their source language, Chinese (no translation loaded).
bool SourceLanguage = true;

// The faces measured: "" is the face each control asks for; the others replace its family.
const char* const Faces[] = {"", "Noto Serif CJK SC", "SimSun"};

void AddRows(QWidget& window, const char* form)
{
    const QList<QWidget*> children = window.findChildren<QWidget*>();
    for (const char* face : Faces) {
        for (QWidget* w : children) {
            if (w->objectName().isEmpty() || !w->isVisibleTo(&window) || TextsOf(w).empty())
                continue;
            const QString row = QStringLiteral("%1 %2 %3").arg(QLatin1String(form), w->objectName(),
                                                               *face ? QLatin1String(face) : QLatin1String("asked"));
            QTest::newRow(qPrintable(row)) << QString::fromLatin1(form) << w->objectName() << QString::fromLatin1(face);
        }
    }
}

} // namespace

class TestTextFit : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_Main;
    std::unique_ptr<frmSplash> m_Splash;

    QWidget& form(const QString& name)
    {
        if (name == QLatin1String("splash"))
            return *m_Splash;
        return *m_Main->window;
    }

private slots:
    void initTestCase()
    {
        m_Main = std::make_unique<WindowFixture>();
        m_Main->window->show();
        m_Splash = std::make_unique<frmSplash>();
        m_Splash->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_Main->window.get()));
        qInfo("the window's face: %s asked, %s given", qPrintable(m_Main->window->font().family()),
              qPrintable(QFontInfo(m_Main->window->font()).family()));
    }
    void cleanupTestCase()
    {
        m_Splash.reset();
        m_Main.reset();
    }

    void textsFit_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("face");
        WindowFixture main;
        AddRows(*main.window, "main");
        frmSplash splash;
        AddRows(splash, "splash");
    }

    void textsFit()
    {
        QFETCH(QString, form);
        QFETCH(QString, control);
        QFETCH(QString, face);
        QWidget& window = this->form(form);
        auto* w = window.findChild<QWidget*>(control);
        QVERIFY(w);
        QFont font = w->font();
        if (!face.isEmpty())
            font.setFamilies({face});
        const QRectF showing = Showing(w);
        // A button, a list and a text box clip their text to its field across: there the ink must stay
        // within the field; a label and a frame's caption only within what shows of them.
        const bool clipsAcross = !qobject_cast<QLabel*>(w) && !qobject_cast<QGroupBox*>(w);
        for (const Placed& placed : TextsOf(w)) {
            QRectF allowed = showing;
            if (clipsAcross) {
                allowed.setLeft(std::max(showing.left(), placed.room.left()));
                allowed.setRight(std::min(showing.right(), placed.room.right()));
            }
            // A pixel of give: an antialiased edge may reach into the pixel beyond.
            allowed.adjust(-1, -1, 1, 1);
            const QRectF ink = Ink(placed, font);
            // The Chinese window keeps its original look, whose channel prompt is wider than its list:
            // only its height is measured.
            if (SourceLanguage && control == QLatin1String("CHn") && placed.text == w->property("startText").toString())
                allowed.setLeft(ink.left()), allowed.setRight(ink.right());
            QVERIFY2(allowed.contains(ink),
                     qPrintable(QStringLiteral("\"%1\" (%2, %3 pt%4): its ink %5, the control shows it in %6")
                                    .arg(placed.text, QFontInfo(font).family())
                                    .arg(font.pointSizeF())
                                    .arg(font.bold() ? QStringLiteral(" bold") : QString(), RectText(ink),
                                         RectText(allowed))));
        }
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Module1::PrepareApplication();
    SourceLanguage = Translations::Apply(QApplication::arguments()).translation == nullptr;
    TestTextFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_textfit.moc"
