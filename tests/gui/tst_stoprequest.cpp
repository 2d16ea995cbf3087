// Ended from outside (SIGTERM, SIGINT, SIGHUP: kill, Ctrl+C, a closed terminal) the program closes its
// window as the operator would, so the port is closed and gets its settings back.

#include "windowfixture.h"

#include <platform/stoprequest.h>
#include <scan/ccomm.h>

#include <QApplication>
#include <QtTest>

#include <csignal>

class TestStopRequest : public QObject
{
    Q_OBJECT

private slots:
    // One signal per test program: after the first, the next one of its kind ends the program at once.
    void stopRequestClosesTheWindowAndItsPort()
    {
        WindowFixture f;
        f.window->show();
        f.OpenPort();
        QVERIFY(f.window->Comm()->PortOpen());
        int requests = 0;
        QVERIFY(PComm::WatchStopRequests([&requests] {
            ++requests;
            QApplication::closeAllWindows();
        }));
        QCOMPARE(std::raise(SIGTERM), 0);
        QTRY_COMPARE_WITH_TIMEOUT(requests, 1, 10000);
        QVERIFY(!f.window->isVisible());
        QVERIFY(f.serial.openPorts.empty());
        QVERIFY(!PComm::WatchStopRequests([] {}));
    }
};

QTEST_MAIN(TestStopRequest)
#include "tst_stoprequest.moc"
