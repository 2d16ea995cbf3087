// The window opening a device server's port that keeps it waiting (scripted servers on loopback, the real
// network library): its events go on meanwhile, after a moment a small modal dialog says which port it
// opens and offers to cancel, in the window's language; cancelling, or closing the window, ends the open
// at once; a server that floods holds the window no longer than the open's bound; and the scan's open of
// such a port can be cancelled as well, the scan going on.

#include "scriptedserver.h"
#include "windowcontrols.h"

#include <app/translations.h>
#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>
#include <windowkit/openprogress.h>
#include <network/networkserial.h>
#include <scan/ccomm.h>
#include <serial/portrouter.h>
#include <serial/posixserial.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The dialog while it shows, else null.
QProgressDialog* ShownDialog(const QWidget& window)
{
    auto* dialog = window.findChild<QProgressDialog*>(QStringLiteral("dlgOpenProgress"));
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// While `busy` runs, looks every 10 ms for the dialog and calls `seen` once when it shows; counts the
// looks, so a test knows the window's events ran.
struct Watch
{
    QTimer timer;
    int looks = 0;
    bool called = false;

    Watch(const QWidget& window, std::function<void(QProgressDialog&)> seen)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, &window, seen = std::move(seen)] {
            ++looks;
            if (QProgressDialog* dialog = ShownDialog(window); dialog && !called) {
                called = true;
                seen(*dialog);
            }
        });
        timer.start();
    }
};

std::string Storm()
{
    std::string storm;
    for (int i = 0; i < 1000; ++i)
        storm += Wire("FF FB 01 FF FD 05 FF FB 18 FF FD 20");
    return storm;
}

} // namespace

class TestWindowOpen : public QObject
{
    Q_OBJECT

private:
    // A window whose COM1 is the server's port (and COM2 a port nobody has), with bounds for the open.
    void makeWindow(const std::string& url, PComm::NetworkTimes times)
    {
        m_Window.reset();
        m_Library = std::make_unique<PComm::PortRouter>(
            PComm::FixedPortMap({{1, *PComm::ParsePortAddress(url).address}}),
            [](PComm::PortMapSource local) { return std::make_unique<PComm::PosixSerial>(std::move(local)); },
            [times](PComm::PortMapSource network) { return std::make_unique<PComm::NetworkSerial>(std::move(network), times); });
        m_Window = std::make_unique<frmMain>(*m_Library, SystemTicks());
        m_Window->show();
        auto* ports = child<QComboBox>(*m_Window, QStringLiteral("ComboPort"));
        ports->setCurrentIndex(ports->findText(QStringLiteral("COM1")));
    }

    // Bounds far beyond any test: only a cancel or a close ends the open in time.
    static PComm::NetworkTimes Endless() { return {60000, 60000, 60000}; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_Dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_Dir.path());
        Messages::SetPresenter([this](const Messages::Message& m) { m_Messages << m.text; });
    }

    // The window in its source language unless a test chooses another.
    void init() { QVERIFY(Translations::InstallProgramTranslation(*Languages::Find("zh"))); }

    void cleanup()
    {
        m_Window.reset();
        m_Library.reset();
        QVERIFY2(m_Messages.isEmpty(), qPrintable(m_Messages.join('\n')));
    }

    void cleanupTestCase()
    {
        QVERIFY(Translations::InstallProgramTranslation(*Languages::Find("zh")));
        Messages::SetPresenter({});
    }

    // Opening a port whose server never answers: the window's events run, the dialog shows after a
    // moment (not before OpenProgress::ShowAfterMs), naming the port in the window's language, and its
    // button ends the open at once; the monitor says it was cancelled, and the port stays closed.
    void cancelsAnOpenThatWaits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("monitor");
        QTest::newRow("zh") << "zh" << "正在打开串口 COM1 (%1) …" << "取消" << "打开串口" << "已取消打开串口: COM1 (%1)";
        QTest::newRow("en") << "en" << "Opening serial port COM1 (%1) …" << "Cancel" << "Open serial port"
                            << "Opening the serial port cancelled: COM1 (%1)";
    }
    void cancelsAnOpenThatWaits()
    {
        QFETCH(QString, language);
        QFETCH(QString, label);
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, monitor);
        QVERIFY(Translations::InstallProgramTranslation(*Languages::Find(language.toStdString())));
        ScriptedServer server({Drain()});
        const QString url = QString::fromStdString(server.Url("rfc2217"));
        makeWindow(url.toStdString(), Endless());

        QElapsedTimer clock;
        qint64 shownAfter = -1;
        QString shownLabel;
        QString shownButton;
        QString shownTitle;
        bool modal = false;
        Watch watch(*m_Window, [&](QProgressDialog& dialog) {
            shownAfter = clock.elapsed();
            shownLabel = dialog.findChild<QLabel*>()->text();
            shownButton = dialog.findChild<QPushButton*>()->text();
            shownTitle = dialog.windowTitle();
            modal = dialog.windowModality() == Qt::ApplicationModal;
            dialog.findChild<QPushButton*>()->click();
        });
        clock.start();
        click(*m_Window, QStringLiteral("cmdOpenPort"));
        const qint64 openMs = clock.elapsed();

        QVERIFY2(shownAfter >= OpenProgress::ShowAfterMs, qPrintable(QString::number(shownAfter)));
        QVERIFY2(openMs < 10000, qPrintable(QString("%1 ms").arg(openMs)));
        QVERIFY2(watch.looks >= 10, qPrintable(QString("%1 looks").arg(watch.looks)));
        QCOMPARE(shownLabel, label.arg(url));
        QCOMPARE(shownButton, button);
        QCOMPARE(shownTitle, title);
        QVERIFY(modal);
        QVERIFY(!ShownDialog(*m_Window));
        QVERIFY(!m_Window->Comm()->PortOpen());
        QVERIFY2(m_Window->MonitorText().contains(monitor.arg(url)), qPrintable(m_Window->MonitorText()));
        QVERIFY(child<QPushButton>(*m_Window, QStringLiteral("cmdOpenPort"))->isEnabled());
        server.Finish();
    }

    // A request to close the window (the operator, or SIGTERM) while a port is being opened ends the open
    // at once, and the window closes once it has ended.
    void closesDuringAnOpen()
    {
        ScriptedServer server({Drain()});
        makeWindow(server.Url("rfc2217"), Endless());
        QTimer::singleShot(100, m_Window.get(), [this] { m_Window->close(); });
        QElapsedTimer clock;
        clock.start();
        click(*m_Window, QStringLiteral("cmdOpenPort"));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString("%1 ms").arg(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(!m_Window->isVisible(), 5000);
        QVERIFY(!m_Window->Comm()); // unloaded: the port given back
        server.Finish();
    }

    // A server that floods Telnet requests and reads none of the answers holds the open no longer than
    // its bound, the window's events running all the while.
    void aFloodingServerHoldsTheOpenWithinItsBound()
    {
        ScriptedServer server({Flood(Storm())});
        makeWindow(server.Url("rfc2217"), {1000, 1000, 1000});
        Watch watch(*m_Window, [](QProgressDialog&) {});
        QElapsedTimer clock;
        clock.start();
        click(*m_Window, QStringLiteral("cmdOpenPort"));
        QVERIFY2(clock.elapsed() < 2000 + 3000, qPrintable(QString("%1 ms").arg(clock.elapsed())));
        QVERIFY2(watch.looks >= 10, qPrintable(QString("%1 looks").arg(watch.looks)));
        QVERIFY(!m_Window->Comm()->PortOpen());
        QVERIFY2(m_Window->MonitorText().contains(QStringLiteral("打开串口失败: COM1")), qPrintable(m_Window->MonitorText()));
        server.Finish();
    }

    // The scan opens each port too: one that keeps it waiting shows the dialog, its cancel ends that try,
    // and the scan goes on to its end.
    void aScanCancelsAPortThatWaits()
    {
        ScriptedServer server({Drain()});
        makeWindow(server.Url("rfc2217"), Endless());
        Watch watch(*m_Window, [](QProgressDialog& dialog) { dialog.findChild<QPushButton*>()->click(); });
        auto* scan = child<QPushButton>(*m_Window, QStringLiteral("Command1"));
        scan->click();
        QTRY_VERIFY_WITH_TIMEOUT(scan->isEnabled(), 30000);
        QVERIFY(watch.called);
        QVERIFY2(m_Window->MonitorText().contains(QStringLiteral("完成检测: COM-1, 波特率 = 300, 通讯超时")),
                 qPrintable(m_Window->MonitorText()));
        QVERIFY2(m_Window->MonitorText().contains(QStringLiteral("检测完成!")), qPrintable(m_Window->MonitorText()));
        server.Finish();
    }

private:
    QTemporaryDir m_Dir;
    std::unique_ptr<PComm::SerialLibrary> m_Library;
    std::unique_ptr<frmMain> m_Window;
    QStringList m_Messages;
};

QTEST_MAIN(TestWindowOpen)
#include "tst_window_open.moc"
