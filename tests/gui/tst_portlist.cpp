// The port list read again when its drop-down opens, on the fake serial library: devices that come, go
// and come back under another name, the selection on the same device file, nothing while the port is open.

#include "portlist.h"
#include "windowfixture.h"

#include <scan/ccomm.h>

#include <QAbstractItemView>
#include <QtTest>

#include <functional>

using Gesture = std::function<void(QComboBox&)>;

// addColumn and QFETCH carry the gesture through Qt's meta-type system, so the std::function type
// is declared to it here, outside any namespace.
Q_DECLARE_METATYPE(Gesture)

class TestPortList : public QObject
{
    Q_OBJECT

private slots:
    void readAgainWhenTheDropDownOpens_data()
    {
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<bool>("opens");

        // Both values are captured by copy: the gesture runs in the test function, long after this
        // helper's parameters are gone.
        auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
            return Gesture([k, m](QComboBox& list) { QTest::keyClick(&list, k, m); });
        };
        QTest::newRow("left click") << Gesture([](QComboBox& list) { QTest::mouseClick(&list, Qt::LeftButton); })
                                    << true;
        QTest::newRow("F4") << key(Qt::Key_F4) << true;
        QTest::newRow("Alt+Down") << key(Qt::Key_Down, Qt::AltModifier) << true;
        QTest::newRow("Space") << key(Qt::Key_Space) << true;
        QTest::newRow("right click") << Gesture([](QComboBox& list) { QTest::mouseClick(&list, Qt::RightButton); })
                                     << false;
        // Without Alt the key acts on the closed list, so it must not cause a re-read either.
        QTest::newRow("Down moves the selection") << key(Qt::Key_Down) << false;
    }
    void readAgainWhenTheDropDownOpens()
    {
        QFETCH(Gesture, gesture);
        QFETCH(bool, opens);

        // The window is built with one device and the second is reported only afterwards, so COM2
        // can show up only if the gesture made the list read the devices again.
        WindowFixture f(WindowFixture::Devices{{"/dev/ttyS0"}});
        auto* list = f.child<QComboBox>("ComboPort");
        QCOMPARE(PortListEntries(*list), QStringLiteral("COM1=/dev/ttyS0"));
        f.serial.detected = QStringList{"/dev/ttyS0", "/dev/ttyUSB0"};

        gesture(*list);
        QCOMPARE(list->view()->isVisible(), opens);
        list->hidePopup();
        // One opening gives exactly one refresh. The rows that expect 0 also show that building
        // the window records no such call.
        QCOMPARE(f.serial.CallsOf("refreshPorts").size(), std::size_t(opens ? 1 : 0));
        QCOMPARE(PortListEntries(*list), opens ? QStringLiteral("COM1=/dev/ttyS0 COM2=/dev/ttyUSB0")
                                       : QStringLiteral("COM1=/dev/ttyS0"));
        QVERIFY(f.messages.empty());
    }

    // Each step: the devices the system reports, then the list and the selection after the drop-down opened.
    void devicesComeAndGo()
    {
        // The devices are given with ttyUSB0 first, yet ttyS0 becomes COM1: the numbers do not
        // follow the order reported.
        WindowFixture f(WindowFixture::Devices{{"/dev/ttyUSB0", "/dev/ttyS0"}});
        auto* list = f.child<QComboBox>("ComboPort");
        QCOMPARE(PortListEntries(*list), QStringLiteral("COM1=/dev/ttyS0 COM2=/dev/ttyUSB0"));
        list->setCurrentIndex(1);

        struct Step
        {
            QStringList devices;
            const char* entries;
            const char* selected;
        };
        // The steps build on each other in one window, because a device keeps its number after it
        // is gone. ttyUSB1 gets COM4 in the third step although COM1 and COM2 are not in the list
        // then, and ttyS0 is COM1 again when it returns in the fourth.
        const Step steps[] = {
            {{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyACM0"}, "COM1=/dev/ttyS0 COM2=/dev/ttyUSB0 COM3=/dev/ttyACM0",
             "COM2"},
            {{"/dev/ttyUSB0", "/dev/ttyACM0"}, "COM2=/dev/ttyUSB0 COM3=/dev/ttyACM0", "COM2"},
            // The adapter of COM2 comes back as ttyUSB1: a new device, so nothing is selected.
            {{"/dev/ttyUSB1", "/dev/ttyACM0"}, "COM3=/dev/ttyACM0 COM4=/dev/ttyUSB1", ""},
            {{"/dev/ttyS0", "/dev/ttyUSB1", "/dev/ttyACM0"}, "COM1=/dev/ttyS0 COM3=/dev/ttyACM0 COM4=/dev/ttyUSB1", ""},
        };
        for (const Step& step : steps) {
            f.serial.detected = step.devices;
            OpenDropDown(*list);
            QCOMPARE(PortListEntries(*list), QString::fromUtf8(step.entries));
            // The text is compared, not the row: COM2 moves from row 1 to row 0 in the second step
            // and must stay selected.
            QCOMPARE(list->currentText(), QString::fromUtf8(step.selected));
        }

        // Row 2 now holds COM4. The library is opened with port 4, while the saved setting is 3:
        // the port number less one, not the row.
        list->setCurrentIndex(2);
        f.child<QPushButton>("cmdOpenPort")->click();
        QCOMPARE(f.serial.CallsOf("sio_open").back().port, 4);
        QCOMPARE(WindowFixture::SavedComPort(), QStringLiteral("3"));
    }

    void portPluggedInAfterAnEmptyStart()
    {
        // With no device the window reports it once while it is being built, and that message
        // stays the only one to the end of the test.
        WindowFixture f(WindowFixture::Devices{{}});
        QCOMPARE(f.messages.size(), std::size_t(1));
        QCOMPARE(f.messages[0].text, QStringLiteral("未发现串口!"));
        auto* list = f.child<QComboBox>("ComboPort");

        f.serial.detected = QStringList{"/dev/ttyUSB0"};
        OpenDropDown(*list);
        QCOMPARE(PortListEntries(*list), QStringLiteral("COM1=/dev/ttyUSB0"));
        // A device that turns up later is listed but not selected; the user has to choose it
        // before opening.
        QCOMPARE(list->currentIndex(), -1);
        list->setCurrentIndex(0);
        f.child<QPushButton>("cmdOpenPort")->click();
        QVERIFY(f.window->Comm()->PortOpen());
        QCOMPARE(f.messages.size(), std::size_t(1));
    }

    void listStaysWhileThePortIsOpen()
    {
        WindowFixture f(WindowFixture::Devices{{"/dev/ttyS0", "/dev/ttyUSB0"}});
        auto* list = f.child<QComboBox>("ComboPort");
        f.OpenPort(1);
        f.serial.detected = QStringList{"/dev/ttyUSB0", "/dev/ttyACM0"};

        // Two gestures that re-read a closed port's list are tried. Whether the drop-down shows is
        // left open; what counts is that no refresh happens and the entries and selection stay.
        QTest::mouseClick(list, Qt::LeftButton);
        QTest::keyClick(list, Qt::Key_F4);
        list->hidePopup();
        QVERIFY(f.serial.CallsOf("refreshPorts").empty());
        QCOMPARE(PortListEntries(*list), QStringLiteral("COM1=/dev/ttyS0 COM2=/dev/ttyUSB0"));
        QCOMPARE(list->currentIndex(), 1);

        // Once the port is closed, the same list takes in the change held back so far: COM1 goes,
        // COM3 comes, and the selection stays on COM2, now in row 0.
        f.child<QPushButton>("cmdClosePort")->click();
        OpenDropDown(*list);
        QCOMPARE(PortListEntries(*list), QStringLiteral("COM2=/dev/ttyUSB0 COM3=/dev/ttyACM0"));
        QCOMPARE(list->currentText(), QStringLiteral("COM2"));
    }
};

QTEST_MAIN(TestPortList)
#include "tst_portlist.moc"
