// The "现场配置" window against real switches: kt540-sim on local pseudo-terminals and behind ser2net, read
// side by side through the real serial libraries, one that never answers, one whose port another program
// holds; a backup compared with the switches, a switch shown in its "整机配置" window, a read stopped by
// closing the window.

#include "files.h"
#include "ser2netprocess.h"
#include "simprocess.h"

#include <mainwindow/messages.h>
#include <mainwindow/sitewindow.h>

#include <profiles/profile.h>
#include <serial/systemlibrary.h>

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>
#include <set>

namespace {

QString Cell(const frmSite& site, int row, int column, int role = Qt::DisplayRole)
{
    return site.Model()->data(site.Model()->index(row, column), role).toString();
}

} // namespace

class TestSiteSim : public QObject
{
    Q_OBJECT

private:
    // net1, net2: behind one ser2net (RFC 2217); local1, local2: on their pseudo-terminals; silent: never answers.
    bool startSite()
    {
        m_Sims.clear();
        for (const char* name : {"net1", "net2", "local1", "local2", "silent"}) {
            auto sim = std::make_unique<SimProcess>();
            const QStringList options = QString(name) == "silent" ? QStringList{"--setup", "--silent"} : QStringList{"--setup"};
            if (!sim->start(options)) {
                m_Failure = sim->error();
                return false;
            }
            m_Sims[name] = std::move(sim);
        }
        m_Server = std::make_unique<Ser2NetProcess>();
        using P = Ser2NetProcess::Port::Protocol;
        if (!m_Server->start({{m_Sims["net1"]->devicePath(), P::Rfc2217}, {m_Sims["net2"]->devicePath(), P::Rfc2217}})) {
            m_Failure = m_Server->error();
            return false;
        }
        return true;
    }

    std::unique_ptr<frmSite> makeSite()
    {
        auto site = std::make_unique<frmSite>(SiteSupport{SystemTicks(), [] { return PComm::PortMap(); }, [] { return std::optional<PComm::PortAddress>(); },
                                                          [](const PComm::PortMap& map) {
                                                              return PComm::MakeLibrary(PComm::ChosenLibraryKind(), map);
                                                          }});
        const std::pair<const char*, QString> rows[] = {{"net1", m_Server->url(0)},
                                                        {"net2", m_Server->url(1)},
                                                        {"local1", m_Sims["local1"]->devicePath()},
                                                        {"local2", m_Sims["local2"]->devicePath()},
                                                        {"silent", m_Sims["silent"]->devicePath()}};
        for (const auto& [name, port] : rows)
            if (const QString error = site->AddEntry(name, port, {}); !error.isEmpty())
                qWarning() << error;
        return site;
    }

    static bool waitForEnd(frmSite& site)
    {
        QSignalSpy ended(&site, &frmSite::WorkEnded);
        return !site.Busy() || ended.wait(20000);
    }

private slots:
    void initTestCase()
    {
        if (!Ser2NetProcess::available())
            QSKIP(qPrintable(Ser2NetProcess::missingText()));
        QVERIFY(m_Dir.isValid());
        Messages::SetPresenter([this](const Messages::Message& m) { m_Messages.push_back(m); });
    }

    void cleanup()
    {
        m_Server.reset();
        m_Sims.clear();
        m_Messages.clear();
        SiteDialogs::SetFolderChooser({});
    }

    // Every switch read side by side, each row through 正在读取 to its state, the window answering
    // meanwhile; a port another program holds is busy, a switch that never answers says so.
    void readsEverySwitch()
    {
        QVERIFY2(startSite(), qPrintable(m_Failure));
        const auto site = makeSite();
        QCOMPARE(site->Model()->rowCount(), 5);
        QTcpSocket holder; // another program on net2's server port
        holder.connectToHost(QHostAddress::LocalHost, m_Server->tcpPort(1));
        QVERIFY(holder.waitForConnected(5000));
        QTest::qWait(300);

        std::set<int> seenReading;
        connect(site->Model(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& from) {
            if (Cell(*site, from.row(), SiteTableModel::StateColumn) == QStringLiteral("正在读取"))
                seenReading.insert(from.row());
        });
        site->ReadAll();
        QVERIFY(site->Busy());
        QVERIFY(waitForEnd(*site));
        const char* expected[] = {"正常", "忙", "正常", "正常", "无应答"};
        for (int row = 0; row < 5; ++row)
            QVERIFY2(Cell(*site, row, SiteTableModel::StateColumn) == expected[row],
                     qPrintable(QString("row %1: %2 (%3)").arg(row).arg(Cell(*site, row, SiteTableModel::StateColumn),
                                                                        Cell(*site, row, SiteTableModel::StateColumn, Qt::ToolTipRole))));
        QCOMPARE(seenReading.size(), std::size_t(5));
        QVERIFY(!Cell(*site, 0, SiteTableModel::LastReadColumn).isEmpty());
        QVERIFY(Cell(*site, 4, SiteTableModel::LastReadColumn).isEmpty());
        QVERIFY(Cell(*site, 4, SiteTableModel::StateColumn, Qt::ToolTipRole).contains("没有应答"));
        QVERIFY(site->StatusText().startsWith("读取结束: 3 台正常, 0 台不同, 2 台未读取"));
        QVERIFY(m_Messages.empty());
    }

    // 备份 writes each read switch's profile; after one switch is changed, 比较 with that folder marks it
    // 不同 with the count and the others 正常.
    void backsUpThenCompares()
    {
        QVERIFY2(startSite(), qPrintable(m_Failure));
        const auto site = makeSite();
        site->Model()->Remove({4}); // the silent one: its read only costs time here
        const QString folder = m_Dir.filePath("backup");
        SiteDialogs::SetFolderChooser([&](const QString&, const QString&) { return folder; });
        site->Backup();
        QVERIFY(waitForEnd(*site));
        for (const char* name : {"net1", "net2", "local1", "local2"}) {
            QFile file(QDir(folder).filePath(QString(name) + ".json"));
            QVERIFY2(file.open(QIODevice::ReadOnly), name);
            QVERIFY(Profiles::ReadProfile(file.readAll().toStdString()).config.has_value());
        }
        QVERIFY2(site->StatusText().contains("已备份 4 台交换机到"), qPrintable(site->StatusText()));

        const QString local2 = QDir(folder).filePath("local2.json");
        QVERIFY(WriteFile(local2, R"({"format": "kt540-profile/1", "switch": {"work_mode": "store-and-forward", "slave_timeout": -5}})"));
        site->Compare();
        QVERIFY(waitForEnd(*site));
        QCOMPARE(Cell(*site, 0, SiteTableModel::StateColumn), QStringLiteral("正常"));
        QCOMPARE(Cell(*site, 2, SiteTableModel::StateColumn), QStringLiteral("正常"));
        QCOMPARE(Cell(*site, 3, SiteTableModel::StateColumn), QStringLiteral("不同 (2 项)"));
        QVERIFY(m_Messages.empty());
    }

    // A row opens in a "整机配置" window that reads that switch on its port, opened for the read and
    // closed after it, so the site's own read reaches it again.
    void opensARowInTheWholeSwitchWindow()
    {
        QVERIFY2(startSite(), qPrintable(m_Failure));
        const auto site = makeSite();
        frmWholeSwitch* window = site->OpenRow(2);
        QVERIFY(window);
        QVERIFY(window->windowTitle().contains("local1"));
        const int before = m_Sims["local1"]->framesReceived();
        window->ReadAll();
        QVERIFY2(window->StatusText().startsWith("已读取整机配置"), qPrintable(window->StatusText()));
        QVERIFY(m_Sims["local1"]->framesReceived() > before);
        QCOMPARE(m_Sims["local2"]->framesReceived(), 0);
        site->ReadAll();
        QVERIFY(waitForEnd(*site));
        QCOMPARE(Cell(*site, 2, SiteTableModel::StateColumn), QStringLiteral("正常"));
        window->close();
    }

    // Closing the window stops a read that waits for a silent switch at once, and the threads are done.
    void closingStopsTheWork()
    {
        QVERIFY2(startSite(), qPrintable(m_Failure));
        const auto site = makeSite();
        site->show();
        site->ReadAll();
        QTRY_VERIFY_WITH_TIMEOUT(Cell(*site, 4, SiteTableModel::StateColumn) == QStringLiteral("正在读取"), 10000);
        QVERIFY(site->close());
        QVERIFY(!site->Busy());
        // Not stopped, the read would have ended in 无应答 after its three tries.
        QCOMPARE(Cell(*site, 4, SiteTableModel::StateColumn), QStringLiteral("未读取"));
        QCOMPARE(Cell(*site, 4, SiteTableModel::StateColumn, Qt::ToolTipRole), QStringLiteral("已中断"));
    }

private:
    QTemporaryDir m_Dir;
    std::map<QString, std::unique_ptr<SimProcess>> m_Sims;
    std::unique_ptr<Ser2NetProcess> m_Server;
    std::vector<Messages::Message> m_Messages;
    QString m_Failure;
};

QTEST_MAIN(TestSiteSim)
#include "tst_site_sim.moc"
