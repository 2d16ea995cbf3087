// The apply transaction against a real kt540-sim on a pseudo-terminal: the read before it, everything
// written and verified, a read back kept to the registers asked for, a
// write whose acknowledgement never comes and a stop request between two frames (what was confirmed, sent
// and not written), a switch that acknowledges writes it does not keep, and a value that may not be sent.

#include "simprocess.h"

#include <profiles/apply.h>
#include <protocol/modbusrtu.h>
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

// A simulator, a link to it, what it held before the apply and a configuration that changes three
// families: the slave port's rate, master2's parity (one frame each) and the switch's work mode.
struct Fixture
{
    SimProcess sim;
    std::unique_ptr<PComm::SerialLibrary> library;
    volatile std::sig_atomic_t stop = 0;
    std::unique_ptr<Link> link;
    Config current;
    Config wanted;
    int framesSent = 0; // by the link, every request counted

    bool Start(const QStringList& options)
    {
        if (!sim.start(QStringList{"--setup"} + options))
            return false;
        library = PComm::MakeLibrary(PComm::ChosenLibraryKind(), PComm::PortMap{{Port, PComm::DevicePort(sim.devicePath().toStdString())}});
        link = std::make_unique<Link>(*library, SystemTicks(),
                                      [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }, &stop);
        LinkSettings settings;
        settings.port = Port;
        settings.address = Address;
        settings.timeoutMs = 200;
        settings.retries = 0;
        if (link->Open(settings) != PComm::SIO_OK || !ReadSwitch(*link, Address, current).Done())
            return false;
        link->trace = [this](Direction direction, const Module1::ByteArray&) { framesSent += direction == Direction::Sent; };
        const Value rate = *current.at(SettingId::Baud, 0) == 19200 ? 9600 : 19200;
        wanted.at(SettingId::Baud, 0) = rate;
        wanted.at(SettingId::Parity, 2) = (*current.at(SettingId::Parity, 2) + 1) % 3;
        wanted.at(SettingId::WorkMode, 0) = (*current.at(SettingId::WorkMode, 0) + 1) % 2;
        return true;
    }

    // What the simulator holds now.
    Config Held()
    {
        Config held;
        if (!ReadSwitch(*link, Address, held).Done())
            qWarning("the switch could not be read again");
        return held;
    }
};

std::vector<SettingId> Families(const std::vector<PlannedWrite>& plan)
{
    std::vector<SettingId> ids;
    for (const PlannedWrite& write : plan)
        ids.push_back(write.id);
    return ids;
}

} // namespace

class TestApply : public QObject
{
    Q_OBJECT

private slots:
    void everythingWrittenAndVerified()
    {
        Fixture x;
        QVERIFY2(x.Start({}), qPrintable(x.sim.error()));
        std::vector<SettingId> acknowledged;
        bool writing = false;
        ApplySteps steps;
        steps.writing = [&] { writing = acknowledged.empty(); };
        steps.written = [&](const PlannedWrite& write) { acknowledged.push_back(write.id); };
        const ApplyReport report = Apply(*x.link, x.current, x.wanted, Address, steps);

        QCOMPARE(report.end, ApplyReport::End::Verified);
        QVERIFY(writing);
        QCOMPARE(Families(report.plan), (std::vector<SettingId>{SettingId::Baud, SettingId::Parity, SettingId::WorkMode}));
        QCOMPARE(acknowledged, Families(report.plan));
        QCOMPARE(report.confirmed, report.plan.size());
        QCOMPARE(report.sent, report.plan.size());
        QVERIFY(report.mismatches.empty());
        QVERIFY(report.ReadBack());
        QCOMPARE(x.sim.writesReceived(), 3);
        // The read back is what the switch holds, and it holds what was wanted.
        QCOMPARE(report.after.at(SettingId::Baud, 0), x.wanted.at(SettingId::Baud, 0));
        QCOMPARE(report.after.at(SettingId::Parity, 2), x.wanted.at(SettingId::Parity, 2));
        QCOMPARE(report.after.at(SettingId::WorkMode, 0), x.wanted.at(SettingId::WorkMode, 0));
        QVERIFY(Differences(x.Held(), x.wanted).empty());
        // Applied again, it finds nothing to write and sends nothing.
        const int framesBefore = x.framesSent;
        const ApplyReport again = Apply(*x.link, x.Held(), x.wanted, Address);
        QCOMPARE(again.end, ApplyReport::End::Unchanged);
        QCOMPARE(x.framesSent, framesBefore + 1); // the read of Held() alone
    }

    // Read and apply: the switch's own read decides what is written; a switch that does not answer that
    // read is sent no write.
    void readThenApply()
    {
        Fixture x;
        QVERIFY2(x.Start({}), qPrintable(x.sim.error()));
        const ApplyReport report = ReadAndApply(*x.link, x.wanted, Address);
        QCOMPARE(report.end, ApplyReport::End::Verified);
        QVERIFY(report.readBefore.Done());
        QVERIFY(Differences(report.before, x.current).empty());
        QCOMPARE(Families(report.plan), (std::vector<SettingId>{SettingId::Baud, SettingId::Parity, SettingId::WorkMode}));
        QCOMPARE(x.framesSent, 1 + 3 + 1); // the read, the writes, the read back
        QVERIFY(Differences(x.Held(), x.wanted).empty());

        // At an address no switch on the line answers (the simulator answers 0 and 1).
        const int writesBefore = x.sim.writesReceived();
        const ApplyReport unread = ReadAndApply(*x.link, x.current, 7);
        QCOMPARE(unread.end, ApplyReport::End::NotRead);
        QCOMPARE(unread.readBefore.exchange.outcome, Exchange::Outcome::NoAnswer);
        QVERIFY(unread.plan.empty());
        QCOMPARE(x.sim.writesReceived(), writesBefore);
    }

    // A write of one setting with nothing read before it (kt540ctl set): the read back reads that
    // setting's registers only, and its verification is of them.
    void readBackOfSomeRegisters()
    {
        Fixture x;
        QVERIFY2(x.Start({}), qPrintable(x.sim.error()));
        Config wanted;
        wanted.at(SettingId::Parity, 2) = x.wanted.at(SettingId::Parity, 2);
        std::vector<Module1::ByteArray> sent;
        x.link->trace = [&](Direction direction, const Module1::ByteArray& frame) {
            if (direction == Direction::Sent)
                sent.push_back(frame);
        };
        ApplySteps steps;
        const std::uint16_t reg = RegisterOf(SettingOf(SettingId::Parity), 2);
        steps.readBack = RegisterSpan{reg, 1};
        const ApplyReport report = Apply(*x.link, Config{}, wanted, Address, steps);
        QCOMPARE(report.end, ApplyReport::End::Verified);
        QCOMPARE(sent.size(), std::size_t(2));
        QVERIFY(sent[1].size() >= 6);
        QCOMPARE(Module1::ByteArray(sent[1].begin(), sent[1].begin() + 6), Rtu::ReadRequest(Address, reg, 1));
        QCOMPARE(report.after.at(SettingId::Parity, 2), wanted.at(SettingId::Parity, 2));
    }

    // The writes end at the first frame that fails: the frames before it are confirmed, a frame that got no
    // acknowledgement may have reached the switch (sent), one that a stop request kept back did not, and
    // nothing after it goes out.
    void writesThatStop_data()
    {
        QTest::addColumn<bool>("stopRequest");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("framesReached");
        QTest::newRow("no acknowledgement") << false << 2 << 2;
        QTest::newRow("stop request") << true << 1 << 1;
    }
    void writesThatStop()
    {
        QFETCH(bool, stopRequest);
        QFETCH(int, sent);
        QFETCH(int, framesReached);
        Fixture x;
        QVERIFY2(x.Start({}), qPrintable(x.sim.error()));
        const auto pid = static_cast<pid_t>(x.sim.process().processId());
        ApplySteps steps;
        steps.stop = &x.stop;
        steps.written = [&](const PlannedWrite&) {
            if (stopRequest)
                x.stop = 1;
            else
                ::kill(pid, SIGSTOP); // the switch takes the next frame but never answers it
        };
        const ApplyReport report = Apply(*x.link, x.current, x.wanted, Address, steps);
        if (!stopRequest)
            ::kill(pid, SIGCONT);

        QCOMPARE(report.end, ApplyReport::End::Stopped);
        QCOMPARE(report.plan.size(), std::size_t(3));
        QCOMPARE(report.confirmed, std::size_t(1));
        QCOMPARE(report.sent, std::size_t(sent));
        QCOMPARE(report.StoppedBeforeFrame(), stopRequest);
        QCOMPARE(report.failed.outcome, stopRequest ? Exchange::Outcome::Interrupted : Exchange::Outcome::NoAnswer);
        QVERIFY(!report.ReadBack());
        QCOMPARE(x.framesSent, sent);
        // The switch, running again, has taken the frames that went out and no other.
        QTRY_COMPARE_WITH_TIMEOUT(x.sim.writesReceived(), framesReached, 5000);
        QTest::qWait(300);
        QCOMPARE(x.sim.writesReceived(), framesReached);
    }

    // A switch that acknowledges every write but keeps what it held: the read back finds each change
    // missing, with what the switch holds instead.
    void readBackFindsWhatWasNotKept()
    {
        Fixture x;
        QVERIFY2(x.Start({"--forget-writes"}), qPrintable(x.sim.error()));
        const ApplyReport report = Apply(*x.link, x.current, x.wanted, Address);

        QCOMPARE(report.end, ApplyReport::End::Mismatched);
        QCOMPARE(report.confirmed, report.plan.size());
        QVERIFY(report.readBack.Done());
        const std::vector<Change> expected = Differences(x.current, x.wanted);
        QCOMPARE(report.mismatches.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(report.mismatches[i].id, expected[i].id);
            QCOMPARE(report.mismatches[i].port, expected[i].port);
            QCOMPARE(report.mismatches[i].from, expected[i].from);
            QCOMPARE(report.mismatches[i].to, expected[i].to);
        }
    }

    // 57600 is a rate the switch may hold but not be sent: the whole apply is refused before any frame,
    // also the frames of the values that could be written.
    void unwritableValueSendsNothing()
    {
        Fixture x;
        QVERIFY2(x.Start({}), qPrintable(x.sim.error()));
        x.wanted.at(SettingId::Baud, 3) = 57600;
        const int framesBefore = x.sim.framesReceived();
        bool writing = false;
        ApplySteps steps;
        steps.writing = [&] { writing = true; };
        const ApplyReport report = Apply(*x.link, x.current, x.wanted, Address, steps);

        QCOMPARE(report.end, ApplyReport::End::Refused);
        QVERIFY(report.unwritable);
        QCOMPARE(report.unwritable->id, SettingId::Baud);
        QCOMPARE(report.unwritable->port, 3);
        QVERIFY(!report.unwritableReason.empty());
        QVERIFY(!writing);
        QCOMPARE(report.confirmed, std::size_t(0));
        QCOMPARE(x.framesSent, 0);
        QTest::qWait(200);
        QCOMPARE(x.sim.framesReceived(), framesBefore);
    }
};

QTEST_GUILESS_MAIN(TestApply)
#include "tst_apply.moc"
