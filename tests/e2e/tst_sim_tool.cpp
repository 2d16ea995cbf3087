// The tool's own port connection over the real serial layer, talking to the real kt540-sim.

#include "frametext.h"
#include "simprocess.h"

#include <scan/ccomm.h>
#include <serial/pcomm.h>

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int Deadline = 10000;
constexpr int SimPort = 5;

} // namespace

class TestSimTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The serial layer reads its port map once; each test's simulator appears behind the same link.
        qputenv("KT540_PORTS", ("5=" + m_link).toLocal8Bit());
    }

    void init()
    {
        QVERIFY2(m_sim.start({"--setup", "--link", m_link}), qPrintable(m_sim.error()));
        m_port = std::make_unique<cComm>(PComm::SystemLibrary(), SystemTicks());
        m_port->InitObject(&m_poll);
    }

    void cleanup()
    {
        m_port.reset();
        QVERIFY2(m_sim.stop(), qPrintable(m_sim.error()));
    }

    void readsAndWritesRegisters()
    {
        QCOMPARE(m_port->OpenComm(SimPort, 9600, cComm::TwoStop, cComm::NoParity), cComm::OpenOk);
        QCOMPARE(Exchange("00 10 00 3C 00 0C 18" + QString(" 00 01 C2 00").repeated(6)),
                 Hex(*Module1::BuildFrame("00 10 00 3C 00 0C")));
        QCOMPARE(Exchange("00 03 00 40 00 02"), QString("00 03 04 00 01 C2 00 EA 53"));
        QCOMPARE(Exchange("00 06 00 33 00 01"), QString("00 06 00 33 00 01 B9 D4"));
        QCOMPARE(Exchange("00 03 00 33 00 01"), Hex(*Module1::BuildFrame("00 03 02 00 01")));
        QCOMPARE(Exchange("00 03 00 00 00 01"), QString("00 03 02 00 FD 44 05"));
    }

    // The operator closes the port and opens it again while the simulator keeps its side open.
    void portOpensAgainAfterClose()
    {
        QCOMPARE(m_port->OpenComm(SimPort, 19200, cComm::TwoStop, cComm::NoParity), cComm::OpenOk);
        SendText("00 03 00 40 00 02");
        QTRY_VERIFY_WITH_TIMEOUT(m_sim.logContains("ignored: line at 19200 bit/s, switch at 9600"), Deadline);
        m_port->CloseComm();

        const int probe = ::open(m_link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(probe >= 0);
        int exclusive = -1;
        QCOMPARE(::ioctl(probe, TIOCGEXCL, &exclusive), 0);
        ::close(probe);
        QCOMPARE(exclusive, 0); // a user without root rights could not open it again otherwise

        QCOMPARE(m_port->OpenComm(SimPort, 9600, cComm::TwoStop, cComm::NoParity), cComm::OpenOk);
        QCOMPARE(Exchange("00 03 00 40 00 02"), QString("00 03 04 00 00 25 80 F1 C3"));
    }

    // A switch on a real line (--pace): each reply comes a byte per character time, the longest over
    // 170 ms; the port connection still collects each as one reply, the same as the switch's at once.
    void pacedRepliesArriveWhole()
    {
        QCOMPARE(m_port->OpenComm(SimPort, 9600, cComm::TwoStop, cComm::NoParity), cComm::OpenOk);
        const QString readAll = "00 03 00 00 00 48";
        const QString atOnce = Exchange(readAll);
        QCOMPARE(atOnce.size(), 149 * 3 - 1);
        m_port->CloseComm();
        QVERIFY2(m_sim.stop(), qPrintable(m_sim.error()));

        QVERIFY2(m_sim.start({"--setup", "--pace", "--link", m_link}), qPrintable(m_sim.error()));
        QCOMPARE(m_port->OpenComm(SimPort, 9600, cComm::TwoStop, cComm::NoParity), cComm::OpenOk);
        QCOMPARE(Exchange(readAll), atOnce);
        QCOMPARE(Exchange("00 06 00 33 00 01"), QString("00 06 00 33 00 01 B9 D4"));
        QCOMPARE(Exchange("00 03 00 33 00 01"), Hex(*Module1::BuildFrame("00 03 02 00 01")));
    }

private:
    void SendText(const QString& text)
    {
        const auto frame = Module1::BuildFrame(text.toStdString());
        QVERIFY(frame);
        m_port->SendData(*frame);
    }

    // Sends a request and gives the reply the port connection collected, as hex text.
    QString Exchange(const QString& request)
    {
        QSignalSpy replied(m_port.get(), &cComm::OnComm);
        SendText(request);
        if (!QTest::qWaitFor([&] { return replied.count() > 0; }, Deadline))
            return "no reply to " + request;
        return Hex(m_port->GetData());
    }

    QTemporaryDir m_dir;
    const QString m_link = m_dir.filePath("kt540-sim");
    SimProcess m_sim;
    QTimer m_poll;
    std::unique_ptr<cComm> m_port;
};

QTEST_GUILESS_MAIN(TestSimTool)
#include "tst_sim_tool.moc"
