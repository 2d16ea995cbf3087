// The window's port list over the real serial library: a port named in KT540_PORTS whose device appears
// only after the start (kt540-sim and its link) is listed once the drop-down opens, and goes again.

#include "portlist.h"
#include "simprocess.h"

#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>
#include <scan/ccomm.h>

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int SimPort = 3;

} // namespace

// One window lives through the whole test: it starts with no device, finds one when the drop-down
// opens, uses it and loses it again.
class TestPortListSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_SettingsDir.isValid());
        QVERIFY(m_LinkDir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_SettingsDir.path());
        // The variable must be set before the window is built. It reads "3=" followed by the
        // link's path, which leads nowhere until the simulator makes it.
        qputenv("KT540_PORTS", QStringLiteral("%1=%2").arg(SimPort).arg(m_Link).toLocal8Bit());
        Messages::SetPresenter([this](const Messages::Message& m) { m_Messages << m.text; });
    }
    void cleanupTestCase() { Messages::SetPresenter({}); }

    void deviceAppearingAfterTheStartIsListed()
    {
        frmMain window;
        auto* list = window.findChild<QComboBox*>(QStringLiteral("ComboPort"));
        QCOMPARE(m_Messages, QStringList{"未发现串口!"});
        QCOMPARE(list->count(), 0);

        SimProcess sim;
        QVERIFY2(sim.start({"--setup", "--link", m_Link}), qPrintable(sim.error()));
        OpenDropDown(*list);
        QCOMPARE(PortListEntries(*list), QStringLiteral("COM%1=%2").arg(SimPort).arg(m_Link));

        list->setCurrentIndex(0);
        window.findChild<QPushButton*>(QStringLiteral("cmdOpenPort"))->click();
        QVERIFY(window.Comm()->PortOpen());
        QCOMPARE(window.Comm()->PortNo(), SimPort);
        // The port is closed before the simulator stops, so the device goes away while nobody
        // holds it.
        window.findChild<QPushButton*>(QStringLiteral("cmdClosePort"))->click();

        QVERIFY2(sim.stop(), qPrintable(sim.error()));
        OpenDropDown(*list);
        QCOMPARE(list->count(), 0);
        QCOMPARE(list->currentIndex(), -1);
        // The one message is still that of the start: neither the refreshes nor the opening and
        // closing added another.
        QCOMPARE(m_Messages.size(), 1);
    }

private:
    QTemporaryDir m_SettingsDir;
    QTemporaryDir m_LinkDir;
    // Built from m_LinkDir, so it must stay declared after it; members are initialised in the
    // order of declaration.
    const QString m_Link = m_LinkDir.filePath(QStringLiteral("kt540-late"));
    QStringList m_Messages;
};

QTEST_MAIN(TestPortListSim)
#include "tst_portlist_sim.moc"
