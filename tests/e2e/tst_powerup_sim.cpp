// The wait for power-up against a real kt540-sim started without --setup, whose setup window (2 s after
// power-up) has closed: the enter-setup write goes unanswered until SIGUSR1 power-cycles the simulator, and
// the next try is acknowledged; a wait with no power cycle ends when its time is up; a stop ends it before
// the next try.

#include "simprocess.h"

#include <platform/stoprequest.h>
#include <profiles/powerup.h>
#include <profiles/readback.h>
#include <serial/systemlibrary.h>

#include <QtTest>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include <signal.h>
#include <sys/types.h>

using namespace Profiles;
using namespace Device;

namespace {

constexpr int Port = 1;
constexpr std::uint8_t Address = 0;

struct Fixture
{
    SimProcess sim;
    std::unique_ptr<PComm::SerialLibrary> library;
    std::unique_ptr<Link> link;
    volatile std::sig_atomic_t stop = 0;
    std::vector<PowerUpTry> tries;

    // A simulator past its setup window, and a link to it.
    bool Start()
    {
        if (!sim.start({}))
            return false;
        library = PComm::MakeLibrary(PComm::ChosenLibraryKind(), PComm::PortMap{{Port, PComm::DevicePort(sim.devicePath().toStdString())}});
        link = std::make_unique<Link>(*library, SystemTicks(),
                                      [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
        LinkSettings settings;
        settings.port = Port;
        settings.address = Address;
        return link->Open(settings) == PComm::SIO_OK;
    }

    void PowerCycle() { ::kill(static_cast<pid_t>(sim.process().processId()), SIGUSR1); }
};

} // namespace

class TestPowerUpSim : public QObject
{
    Q_OBJECT

private slots:
    void entersSetupAfterAPowerCycle()
    {
        Fixture x;
        QVERIFY2(x.Start(), qPrintable(x.sim.error()));
        QTRY_VERIFY_WITH_TIMEOUT(x.sim.logContains("setup window closed"), 10000);
        RegisterImage image;
        QVERIFY(!ReadRegisters(*x.link, Address, 0x003C, 2, image).Done()); // not in setup mode

        const PowerUpWait wait = WaitForPowerUp(*x.link, SystemTicks(), Address, 20000, &x.stop, [&](const PowerUpTry& attempt) {
            x.tries.push_back(attempt);
            if (attempt.number == 3)
                x.PowerCycle();
        });
        QCOMPARE(wait.end, PowerUpWait::End::Acknowledged);
        QCOMPARE(wait.last.outcome, Exchange::Outcome::Reply);
        QVERIFY2(wait.tries >= 3, qPrintable(QString::number(wait.tries)));
        QCOMPARE(int(x.tries.size()), wait.tries);
        // Each try is told before it goes, numbered, with the time left of the wait.
        for (std::size_t i = 0; i < x.tries.size(); ++i) {
            QCOMPARE(x.tries[i].number, int(i) + 1);
            QCOMPARE(x.tries[i].elapsedMs + x.tries[i].leftMs, std::uint32_t(20000));
            if (i > 0)
                QVERIFY(x.tries[i].elapsedMs >= x.tries[i - 1].elapsedMs + SetupRepeatMs);
        }
        QVERIFY(x.sim.logContains("power cycle"));
        QVERIFY(ReadRegisters(*x.link, Address, 0x003C, 2, image).Done()); // in setup mode now
    }

    void endsWhenTheTimeIsUp()
    {
        Fixture x;
        QVERIFY2(x.Start(), qPrintable(x.sim.error()));
        QTRY_VERIFY_WITH_TIMEOUT(x.sim.logContains("setup window closed"), 10000);
        const PowerUpWait wait = WaitForPowerUp(*x.link, SystemTicks(), Address, 1000, nullptr,
                                                [&](const PowerUpTry& attempt) { x.tries.push_back(attempt); });
        QCOMPARE(wait.end, PowerUpWait::End::TimedOut);
        QCOMPARE(wait.last.outcome, Exchange::Outcome::NoAnswer);
        QVERIFY(wait.elapsedMs >= 1000);
        // 150 ms a try: at most seven tries in a second (fewer on a loaded machine), every one sent.
        QVERIFY2(wait.tries >= 2 && wait.tries <= 7, qPrintable(QString::number(wait.tries)));
        QCOMPARE(int(x.tries.size()), wait.tries);
        QTRY_COMPARE_WITH_TIMEOUT(x.sim.writesReceived(), wait.tries, 5000);
    }

    void stopsBeforeTheNextTry()
    {
        Fixture x;
        QVERIFY2(x.Start(), qPrintable(x.sim.error()));
        QTRY_VERIFY_WITH_TIMEOUT(x.sim.logContains("setup window closed"), 10000);
        const PowerUpWait wait = WaitForPowerUp(*x.link, SystemTicks(), Address, PowerUpWaitLimitMs, &x.stop,
                                                [&](const PowerUpTry& attempt) {
                                                    x.tries.push_back(attempt);
                                                    if (attempt.number == 2)
                                                        PComm::SetStopFlag(x.stop);
                                                });
        QCOMPARE(wait.end, PowerUpWait::End::Stopped);
        QCOMPARE(wait.tries, 2);
        QVERIFY(wait.elapsedMs < 2000);
        QTRY_COMPARE_WITH_TIMEOUT(x.sim.writesReceived(), 2, 5000);
        QTest::qWait(300);
        QCOMPARE(x.sim.writesReceived(), 2);
    }
};

QTEST_GUILESS_MAIN(TestPowerUpSim)
#include "tst_powerup_sim.moc"
