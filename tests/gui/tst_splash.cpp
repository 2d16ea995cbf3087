#include "fakeserial.h"

#include <mainwindow/frmmain.h>
#include <app/frmsplash.h>
#include <windowkit/messages.h>
#include <app/modopenfile.h>
#include <windowkit/product.h>
#include <app/startup.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The test drives the ticks itself: the timer keeps its state (which is under test) but would
// fire on its own only after a day.
constexpr int NeverByItself = 24 * 60 * 60 * 1000;

// One call of the opener hook. init fills it by position, so the order of the fields must stay
// file, directory, show.
struct OpenRequest
{
    QString file;
    QString directory;
    std::int32_t show;
};

} // namespace

// Qt Test runs every slot and data row on this one object, so fields keep their values between
// rows unless init or cleanup resets them. A new recording field needs a reset there too.
class TestSplash : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsActiveWithTimerRunning();
    void layout_data();
    void layout();
    void sequence_data();
    void sequence();
    void clickOnPicture_data();
    void clickOnPicture();
    void clickOnStripKeepsSplash_data();
    void clickOnStripKeepsSplash();
    void clickActsOnRelease_data();
    void clickActsOnRelease();
    void noPortSplashClosesWhileWarningIsOpen();
    void noPortWarningKeepsTheProgramWhenTheSplashCloses();
    void linkClickHandsAddressToOpener();
    void activation_data();
    void activation();
    void stoppedSplashOutlivesMainWindow();
    void linkColour_data();
    void linkColour();

private:
    void tick(int count);
    bool splashClosed();
    static bool programEndsOn(const std::function<void()>& action);
    QWidget* control(const QString& name) const;
    QColor linkTextColour() const;

    // Replaced for each row; the assignment in init destroys the previous directory, so settings
    // written by one row do not reach the next.
    std::unique_ptr<QTemporaryDir> settingsDir;
    FakeSerial serial;
    FakeClock clock;
    std::vector<Messages::Message> messages;
    std::vector<OpenRequest> opened;
    int mainWindowsMade = 0;
    // Starts as true, so finding false proves that the factory ran and saw the flag already off.
    bool splashTimerOnWhenMade = true;
    QPointer<QWidget> mainWindow;
    QPointer<frmSplash> splash;
    // A child of the splash, so it becomes null together with it.
    QPointer<QTimer> timer;
};

void TestSplash::init()
{
    // The path has to be set before Main runs, because QSettings objects that already exist keep
    // their old location.
    settingsDir = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir->path());
    Messages::SetPresenter([this](const Messages::Message& m) { messages.push_back(m); });
    ModOpenFile::SetOpener([this](const QString& file, const QString& directory, std::int32_t show) {
        opened.push_back({file, directory, show});
    });
    // One port keeps the no-port warning away. Tests that want the warning clear the list after
    // init, which is early enough because the main window is built only at tick 15.
    serial.existingPorts = {1};
    // The flag is sampled before the window is constructed, so it shows the state at the moment
    // the start-up code asked for one. The guarded pointer does not own the window; closing
    // deletes it.
    Module1::SetMainWindowFactory([this] {
        ++mainWindowsMade;
        splashTimerOnWhenMade = Module1::SplashTimerOn;
        mainWindow = new frmMain(serial, clock);
        return mainWindow.data();
    });
    // A pointer resting on the centred splash could colour the link before linkColour reads its
    // initial colour.
    QCursor::setPos(3000, 3000);

    Module1::Main();
    // The splash is looked up by its type, so one left over from an earlier row could be taken for
    // the new one; cleanup therefore has to delete it, not just close it.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<frmSplash*>(window))
            splash = found;
    }
    QVERIFY(splash);
    // Activation must be over before the ticks begin: from tick 15 on, a window activation stops
    // the timer, and a late one would upset the sequence.
    QVERIFY(QTest::qWaitForWindowActive(splash));
    timer = splash->findChild<QTimer*>(QStringLiteral("Timer1"));
    QVERIFY(timer);
    // Has to be read before the next line replaces it. At 100 ms, tick 15 falls at 1.5 s and tick
    // 20 at 2 s.
    QCOMPARE(timer->interval(), 100);
    timer->setInterval(NeverByItself);
}

void TestSplash::cleanup()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        window->close();
    // Naming the event type makes Qt carry out the pending deletions here, without an event loop.
    // The hooks are still in place, so a message raised while closing is recorded instead of
    // opening a box.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Module1::SetMainWindowFactory({});
    ModOpenFile::SetOpener({});
    Messages::SetPresenter({});
    messages.clear();
    opened.clear();
    mainWindowsMade = 0;
    splashTimerOnWhenMade = true;
}

// Each tick, then what it left for the event loop (the main window is built after tick 15).
void TestSplash::tick(int count)
{
    // The handler is called whether or not the timer is active, so a test that cares about a
    // stopped timer must ask the timer itself. The loop ends early if the splash has been deleted.
    for (int i = 0; i < count && splash; ++i) {
        splash->Timer1_Timer();
        QCoreApplication::sendPostedEvents();
    }
}

// A closed splash is deleted once deferred deletions run.
bool TestSplash::splashClosed()
{
    // This changes state as well as asking: once it returns true, the splash and its timer are
    // null. Callers that need the timer's state read it first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return splash.isNull();
}

// Runs the action inside the application's event loop, where closing the last window ends the
// program, and tells whether it did.
bool TestSplash::programEndsOn(const std::function<void()>& action)
{
    // The signal is counted because the exit code cannot tell the cases apart: both quitting on
    // the last window and the explicit exit below return 0. That exit is queued after the action,
    // so the loop also ends when a window stays open.
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    QTimer::singleShot(0, qApp, [&action] {
        action();
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
    QApplication::exec();
    return lastWindowClosed.count() > 0;
}

QWidget* TestSplash::control(const QString& name) const
{
    // findChild searches only below the splash, hence the special case for the splash itself. The
    // splash must still exist; an unknown name gives null.
    return name == QLatin1String("frmSplash") ? splash.data() : splash->findChild<QWidget*>(name);
}

QColor TestSplash::linkTextColour() const
{
    return control(QStringLiteral("labURL"))->palette().color(QPalette::WindowText);
}

void TestSplash::startsActiveWithTimerRunning()
{
    QVERIFY(Module1::SplashTimerOn);
    QVERIFY(timer->isActive());
    QCOMPARE(mainWindowsMade, 0);
    QVERIFY(splash->isVisible());
    QCOMPARE(splash->parentWidget(), nullptr);
    QVERIFY(!splash->isModal());
    QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    // By default Qt does not count a tool window when it decides whether the last window has
    // closed. The tests using programEndsOn check that this splash counts all the same.
    QCOMPARE(splash->windowType(), Qt::Tool);
    QCOMPARE(splash->windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(splash->geometry().center(), splash->screen()->geometry().center());
}

void TestSplash::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");

    const QString address = QString::fromUtf8(Product::MakerWebAddress);
    QTest::newRow("client area") << "frmSplash" << QRect(0, 0, 801, 712) << "";
    // The frame is one pixel wider than the client area (802 against 801) and ends at y = 642 + 67
    // = 709, three pixels above the bottom.
    QTest::newRow("Frame1") << "Frame1" << QRect(0, 642, 802, 67) << "版权信息";
    QTest::newRow("Label1") << "Label1" << QRect(9, 18, 484, 19)
                            << "KT540 多主机数据缓存交换器 调试软件 Velmora V1.0";
    // The address label fits its text and keeps its right edge (346 + 144).
    QTest::newRow("labURL") << "labURL" << QRect() << address;
}

void TestSplash::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);

    QWidget* widget = control(name);
    QVERIFY(widget);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(label->text(), text);
        QCOMPARE(label->font().family(), QStringLiteral("宋体"));
        QCOMPARE(label->font().pointSize(), 9);
    }
    if (auto* frame = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(frame->title(), text);
    // The null rectangle of the labURL row is not valid, so that row goes on to the measured check
    // below.
    if (place.isValid()) {
        // A top-level window's geometry() holds its position on the screen; rect() starts at 0, 0
        // and gives the client size alone.
        QCOMPARE(name == QLatin1String("frmSplash") ? widget->rect() : widget->geometry(), place);
        return;
    }
    auto* label = qobject_cast<QLabel*>(widget);
    // Text 144 pixels wide puts the label at x = 346; text 150 wide puts it at 340, and the right
    // edge stays at 490 either way.
    const QSize textSize = label->fontMetrics().size(Qt::TextSingleLine, text);
    QCOMPARE(label->geometry(), QRect(QPoint(346 + 144 - textSize.width(), 36), textSize));
    QVERIFY(label->alignment().testFlag(Qt::AlignRight));
}

void TestSplash::sequence_data()
{
    // The rows sit on both sides of the two changes: 14 and 15 around the main window's
    // appearance, 19 and 20 around the closing of the splash.
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("mainShown");
    QTest::addColumn<bool>("splashOpen");

    QTest::newRow("tick 14: splash alone") << 14 << false << true;
    QTest::newRow("tick 15: main window") << 15 << true << true;
    QTest::newRow("tick 19: both") << 19 << true << true;
    QTest::newRow("tick 20: splash closes") << 20 << true << false;
}

void TestSplash::sequence()
{
    QFETCH(int, ticks);
    QFETCH(bool, mainShown);
    QFETCH(bool, splashOpen);

    tick(ticks);

    QCOMPARE(mainWindowsMade, mainShown ? 1 : 0);
    // This flag goes off when the main window comes, while the QTimer itself runs on until tick
    // 20.
    QCOMPARE(Module1::SplashTimerOn, !mainShown);
    if (mainShown) {
        QVERIFY(!splashTimerOnWhenMade);
        QVERIFY(mainWindow && mainWindow->isVisible());
        QVERIFY(mainWindow->testAttribute(Qt::WA_DeleteOnClose));
    }
    // Must come before splashClosed, which deletes the timer along with a closed splash.
    QCOMPARE(timer && timer->isActive(), splashOpen);
    QCOMPARE(!splashClosed(), splashOpen);
    QVERIFY(messages.empty());
}

void TestSplash::clickOnPicture_data()
{
    // Before tick 15 the splash is the only window, so closing it ends the program and no main
    // window is ever made. From tick 15 the main window remains and the program goes on.
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("mainWindowLeft");

    QTest::newRow("at once") << 0 << false;
    QTest::newRow("tick 14") << 14 << false;
    QTest::newRow("tick 15") << 15 << true;
    QTest::newRow("tick 19") << 19 << true;
}

void TestSplash::clickOnPicture()
{
    QFETCH(int, ticks);
    QFETCH(bool, mainWindowLeft);

    tick(ticks);
    bool timerStopped = false;
    // The timer is read inside the action because the event loop can delete the closed splash, and
    // the timer with it, before programEndsOn returns.
    const bool ended = programEndsOn([&] {
        QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(400, 300));
        timerStopped = !timer->isActive();
    });

    QVERIFY(timerStopped);
    QVERIFY(splashClosed());
    QCOMPARE(mainWindow && mainWindow->isVisible(), mainWindowLeft);
    QCOMPARE(mainWindowsMade, mainWindowLeft ? 1 : 0);
    QCOMPARE(ended, !mainWindowLeft);
}

void TestSplash::clickOnStripKeepsSplash_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QPoint>("where");

    // Positions are relative to the target. x = 700 is well to the right of both labels, whose
    // right edges are at 493 and 490, so the click meets the bare frame.
    QTest::newRow("Frame1") << "Frame1" << QPoint(700, 50);
    QTest::newRow("Label1") << "Label1" << QPoint(20, 9);
    QTest::newRow("labURL") << "labURL" << QPoint(10, 5);
}

void TestSplash::clickOnStripKeepsSplash()
{
    QFETCH(QString, target);
    QFETCH(QPoint, where);

    QTest::mouseClick(control(target), Qt::LeftButton, {}, where);

    // Runs pending deletions first, so a close that was merely scheduled would show up here, and
    // the pointers below are valid.
    QVERIFY(!splashClosed());
    QVERIFY(splash->isVisible());
    QVERIFY(timer->isActive());
}

void TestSplash::clickActsOnRelease_data()
{
    // Positions are relative to the pressed control. The rows that act release a few pixels away
    // from the press, so a small movement within the control still counts as a click.
    QTest::addColumn<QString>("target");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<QPoint>("releaseAt"); // null: the button stays down
    QTest::addColumn<bool>("acts");        // the picture closes the splash, the link opens the address

    // The strip lies from y = 642 down; the link is about 144 x 12 pixels.
    QTest::newRow("picture: pressed and released") << "frmSplash" << Qt::LeftButton << QPoint(400, 300)
                                                   << QPoint(420, 310) << true;
    QTest::newRow("picture: only pressed") << "frmSplash" << Qt::LeftButton << QPoint(400, 300) << QPoint() << false;
    QTest::newRow("picture: released over the strip")
        << "frmSplash" << Qt::LeftButton << QPoint(400, 300) << QPoint(400, 680) << false;
    QTest::newRow("picture: released beside the window")
        << "frmSplash" << Qt::LeftButton << QPoint(400, 300) << QPoint(-10, 300) << false;
    QTest::newRow("picture: right button") << "frmSplash" << Qt::RightButton << QPoint(400, 300) << QPoint(400, 300)
                                           << false;
    QTest::newRow("link: pressed and released") << "labURL" << Qt::LeftButton << QPoint(10, 5) << QPoint(12, 6)
                                                << true;
    QTest::newRow("link: only pressed") << "labURL" << Qt::LeftButton << QPoint(10, 5) << QPoint() << false;
    // y = -30 is 30 pixels above the link's top edge.
    QTest::newRow("link: released beside it") << "labURL" << Qt::LeftButton << QPoint(10, 5) << QPoint(10, -30)
                                              << false;
    QTest::newRow("link: right button") << "labURL" << Qt::RightButton << QPoint(10, 5) << QPoint(10, 5) << false;
}

// The button events go to the control that was pressed, as the window system sends them.
void TestSplash::clickActsOnRelease()
{
    QFETCH(QString, target);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, pressAt);
    QFETCH(QPoint, releaseAt);
    QFETCH(bool, acts);

    tick(15); // the main window keeps the program running when the splash closes
    QTest::mousePress(control(target), button, {}, pressAt);
    QVERIFY(!splashClosed());
    QVERIFY(opened.empty());
    // QPoint(0, 0) counts as null, so a row cannot ask for a release exactly at the control's
    // corner.
    if (!releaseAt.isNull())
        QTest::mouseRelease(control(target), button, {}, releaseAt);

    const bool picture = target == QLatin1String("frmSplash");
    QCOMPARE(splashClosed(), picture && acts);
    // Each target has its own effect: a click on the link must not close the splash, and a click
    // on the picture must not open the address.
    QCOMPARE(opened.size(), std::size_t(!picture && acts ? 1 : 0));
}

// With no port, the main window's load shows "未发现串口!"; the splash still closes at 2 s behind it.
void TestSplash::noPortSplashClosesWhileWarningIsOpen()
{
    serial.existingPorts.clear();
    bool splashClosedBehindBox = false;
    // Runs inside the main window's load, which cannot finish until this returns. The wait
    // processes events, so the timer goes on from tick 15 to tick 20 meanwhile; after 10 s it
    // gives up and leaves the flag false.
    Messages::SetPresenter([this, &splashClosedBehindBox](const Messages::Message& m) {
        messages.push_back(m);
        // A modal box runs the event loop until the operator answers; this operator waits.
        splashClosedBehindBox = QTest::qWaitFor([this] { return !splash || !splash->isVisible(); }, 10000);
    });
    timer->setInterval(10); // the ticks come from the timer itself, only faster

    // The main window becomes visible only after the presenter has returned, so this limit is
    // longer than the 10 s inside it.
    QVERIFY(QTest::qWaitFor([this] { return mainWindow && mainWindow->isVisible(); }, 20000));
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0].text, QStringLiteral("未发现串口!"));
    QVERIFY(splashClosedBehindBox);
    QVERIFY(splashClosed());
}

// The real box this time, in the program's event loop: when the splash closes behind it, the program
// goes on, and the main window opens once the operator answers.
void TestSplash::noPortWarningKeepsTheProgramWhenTheSplashCloses()
{
    // Differs from 0, with which the loop would end if the closing splash quit the program, and
    // from the deadline's -1, so the exit code tells the three outcomes apart.
    constexpr int MainWindowStayed = 2;
    serial.existingPorts.clear();
    Messages::SetPresenter({});
    bool answeredAfterSplashClosed = false;
    // Polls because the real box blocks its caller in a nested event loop, where timers still
    // fire. It is declared after the flag its handler writes to, so it is destroyed first.
    QTimer operatorHand;
    connect(&operatorHand, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box is answered only once the splash is gone; answering earlier would not test a
        // splash closing behind an open box.
        if (box && (!splash || !splash->isVisible())) {
            answeredAfterSplashClosed = box->text() == QStringLiteral("未发现串口!");
            box->accept();
        }
    });
    operatorHand.start(20);
    QTimer watch;
    connect(&watch, &QTimer::timeout, [this] {
        if (mainWindow && mainWindow->isVisible())
            QCoreApplication::exit(MainWindowStayed);
    });
    watch.start(50);
    // Keeps a box that is never answered from hanging the run: exit also ends the nested loop of
    // the box.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    deadline.start(20000);
    timer->setInterval(10);

    QCOMPARE(QApplication::exec(), MainWindowStayed);
    QVERIFY(answeredAfterSplashClosed);
}

void TestSplash::linkClickHandsAddressToOpener()
{
    // The ticks add up to 3 + 12 + 5 = 20, so the main window must still come at 15 and the splash
    // close at 20; the click neither restarts nor advances the count.
    tick(3);
    QTest::mouseClick(control(QStringLiteral("labURL")), Qt::LeftButton);

    QCOMPARE(opened.size(), std::size_t{1});
    QCOMPARE(opened[0].file, QString::fromUtf8(Product::MakerWebAddress));
    // The directory must be a null string, which is stricter than an empty one.
    QVERIFY(opened[0].directory.isNull());
    QCOMPARE(opened[0].show, ModOpenFile::SW_SHOWNOACTIVATE);
    // The splash goes on with its sequence as if nothing happened.
    tick(12);
    QCOMPARE(mainWindowsMade, 1);
    tick(5);
    QVERIFY(splashClosed());
}

void TestSplash::activation_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("timerRuns");

    QTest::newRow("tick 5: keeps running") << 5 << true;
    QTest::newRow("tick 14: keeps running") << 14 << true;
    QTest::newRow("tick 15: stops") << 15 << false;
    QTest::newRow("tick 18: stops") << 18 << false;
}

void TestSplash::activation()
{
    QFETCH(int, ticks);
    QFETCH(bool, timerRuns);

    tick(ticks);
    // Sent directly, so the result does not depend on the window system granting focus. sendEvent
    // does not take ownership, so the event may live on the stack.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(splash, &activate);

    QCOMPARE(timer->isActive(), timerRuns);
    QVERIFY(!splashClosed());
}

void TestSplash::stoppedSplashOutlivesMainWindow()
{
    // Past tick 15, so the activation stops the timer and tick 20 never comes by itself; the
    // splash then stays until it is clicked.
    tick(16);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(splash, &activate);
    QVERIFY(!timer->isActive());

    // The visible splash still counts as a window, so the loop ends through the helper's own exit
    // and not through the last window closing.
    QVERIFY(!programEndsOn([this] { mainWindow->close(); }));
    QVERIFY(mainWindow.isNull());
    QVERIFY(!splashClosed());
    QVERIFY(splash->isVisible());

    QVERIFY(programEndsOn([this] { QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(100, 500)); }));
    QVERIFY(splashClosed());
}

void TestSplash::linkColour_data()
{
    // Controls are visited in this order. The link turns blue when entered and black only when the
    // pointer reaches the bare frame; Label1 and the picture leave the colour as it was.
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QString>("colour"); // "default" or a colour name

    QTest::newRow("over the link") << QStringList{"labURL"} << "#0000ff";
    QTest::newRow("link, then strip") << QStringList{"labURL", "Frame1"} << "#000000";
    QTest::newRow("link, then Label1") << QStringList{"labURL", "Label1"} << "#0000ff";
    QTest::newRow("link, then picture") << QStringList{"labURL", "frmSplash"} << "#0000ff";
    QTest::newRow("strip, then link") << QStringList{"Frame1", "labURL"} << "#0000ff";
    QTest::newRow("Label1 only") << QStringList{"Label1"} << "default";
    QTest::newRow("picture only") << QStringList{"frmSplash"} << "default";
}

void TestSplash::linkColour()
{
    QFETCH(QStringList, moves);
    QFETCH(QString, colour);

    // Each point is relative to its own control. A new name in the rows needs an entry here: a
    // missing one yields a null point, which mouseMove takes as the centre of the control.
    const QMap<QString, QPoint> spots = {
        {QStringLiteral("labURL"), QPoint(10, 5)},
        {QStringLiteral("Frame1"), QPoint(700, 50)},
        {QStringLiteral("Label1"), QPoint(20, 9)},
        {QStringLiteral("frmSplash"), QPoint(400, 300)},
    };
    // Read before the first move, so the "default" rows do not depend on the colours of the
    // desktop theme.
    const QColor initial = linkTextColour();
    for (const QString& name : moves)
        QTest::mouseMove(control(name), spots.value(name));

    QCOMPARE(linkTextColour(), colour == QLatin1String("default") ? initial : QColor(colour));
}

// Creates the QApplication that the widgets need and runs the slots. The moc include has to follow
// because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
