// The window on a real COM port, with the system's serial library (Windows, or Wine with a COM port mapped
// to a pseudo-terminal where kt540-sim answers). Started by a script that sets up the port and the
// simulator; it reads two variables of the environment:
//   KT540_TEST_PORT    the COM port's number (5 is COM5); the switch there must be in setup mode
//                      (kt540-sim --setup) and answer at 9600 bit/s, 8 data bits, no parity.
//   KT540_TEST_EXPECT  the baud rate the switch holds, as the window shows it after "读取" of the serial
//                      settings (9600 for a switch at its power-up values).
// The window opens the port as the operator does (port list, Open), reads the switch's baud rate through
// its own button, and the rate shown must be the switch's; the port is closed again and opens once more.

#include "windowcontrols.h"

#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>
#include <scan/ccomm.h>
#include <serial/pcomm.h>
#include <serial/systemlibrary.h>

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int Deadline = 10000;
constexpr int Channel = 2; // "主口2"

} // namespace

class TestWindowCom : public QObject
{
    Q_OBJECT

private:
    QString m_Port;     // "COM5"
    QString m_Expected; // "9600"
    QTemporaryDir m_Dir;
    std::vector<Messages::Message> m_Messages;
    std::unique_ptr<frmMain> m_Window;

    QString messagesText() const
    {
        QStringList texts;
        for (const Messages::Message& m : m_Messages)
            texts << m.text;
        return texts.join(QStringLiteral(" | "));
    }

    // Selects the port in the window's list and clicks Open; the port must then be open.
    void openPort()
    {
        auto* ports = child<QComboBox>(*m_Window, QStringLiteral("ComboPort"));
        QStringList listed;
        for (int i = 0; i < ports->count(); ++i)
            listed << ports->itemText(i);
        const int index = ports->findText(m_Port);
        QVERIFY2(index >= 0, qPrintable(m_Port + QStringLiteral(" is not in the port list: ") + listed.join(QStringLiteral(", "))));
        ports->setCurrentIndex(index);
        click(*m_Window, QStringLiteral("cmdOpenPort"));
        QVERIFY2(m_Window->Comm()->PortOpen(), qPrintable(m_Window->MonitorText() + QStringLiteral(" / ") + messagesText()));
    }

private slots:
    void initTestCase()
    {
        const QByteArray port = qgetenv("KT540_TEST_PORT");
        bool ok = false;
        const int number = port.toInt(&ok);
        QVERIFY2(ok && number >= 1 && number <= PComm::MaxMappedPort, "KT540_TEST_PORT must name the COM port's number, as 5 for COM5");
        m_Port = QStringLiteral("COM%1").arg(number);
        m_Expected = QString::fromLocal8Bit(qgetenv("KT540_TEST_EXPECT"));
        QVERIFY2(!m_Expected.isEmpty(), "KT540_TEST_EXPECT must give the baud rate the switch holds, as 9600");
        QCOMPARE(PComm::ChosenLibraryKind(), PComm::LibraryKind::Win32);

        QVERIFY(m_Dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_Dir.path());
        Messages::SetPresenter([this](const Messages::Message& m) { m_Messages.push_back(m); });
        m_Window = std::make_unique<frmMain>();
        m_Window->show();
    }

    void cleanupTestCase()
    {
        m_Window.reset();
        Messages::SetPresenter({});
    }

    void readsTheSwitchsBaudRate()
    {
        openPort();
        // The rate is a channel's: the window asks for one to be chosen first.
        auto* channels = child<QComboBox>(*m_Window, QStringLiteral("CHn"));
        QVERIFY(channels && channels->count() > Channel);
        channels->setCurrentIndex(Channel);
        auto* rates = child<QComboBox>(*m_Window, QStringLiteral("bt"));
        QVERIFY(rates && rates->count() > 1);
        // A value the switch does not hold, so that the one shown after the read can only be the switch's.
        const int other = rates->findText(m_Expected) == 0 ? 1 : 0;
        rates->setCurrentIndex(other);
        QVERIFY(shown(*m_Window, QStringLiteral("bt")) != m_Expected);
        click(*m_Window, QStringLiteral("Command7"));
        QTRY_VERIFY2_WITH_TIMEOUT(shown(*m_Window, QStringLiteral("bt")) == m_Expected,
                                  qPrintable(shown(*m_Window, QStringLiteral("bt")) + QStringLiteral(" shown; monitor: ")
                                             + m_Window->MonitorText() + QStringLiteral(" / ") + messagesText()),
                                  Deadline);
        // The request went out and the reply came back on the wire, as the monitor shows them.
        QVERIFY2(m_Window->MonitorText().contains(QStringLiteral("00 03 00 40 00 02")), qPrintable(m_Window->MonitorText()));
        QVERIFY2(m_Messages.empty(), qPrintable(messagesText()));
    }

    // The close gives the port back: the same program opens it again, and a second library (another
    // program's, as far as the port is concerned) finds it busy while the window holds it.
    void closesAndOpensAgain()
    {
        PComm::SerialLibrary& library = PComm::SystemLibrary();
        const int number = m_Port.mid(3).toInt();
        const std::unique_ptr<PComm::SerialLibrary> other = PComm::MakeLibrary(PComm::LibraryKind::Win32, PComm::SystemPortMap());
        QVERIFY(other);
        QCOMPARE(other->sio_open(number), static_cast<int>(PComm::SIO_INUSE));
        long holder = -1;
        QCOMPARE(other->sio_probe(number, &holder), static_cast<int>(PComm::SIO_INUSE));

        click(*m_Window, QStringLiteral("cmdClosePort"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_Window->Comm()->PortOpen(), Deadline);
        QCOMPARE(library.sio_probe(number, &holder), static_cast<int>(PComm::SIO_OK));
        QCOMPARE(other->sio_open(number), static_cast<int>(PComm::SIO_OK));
        QCOMPARE(other->sio_close(number), static_cast<int>(PComm::SIO_OK));
        openPort();
    }
};

QTEST_MAIN(TestWindowCom)
#include "tst_window_com.moc"
