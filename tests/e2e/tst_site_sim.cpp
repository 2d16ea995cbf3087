// The "现场配置" window against real switches: kt540-sim on local pseudo-terminals and behind ser2net, read
// side by side through the real serial libraries, one that never answers, one whose port another program
// holds; a backup compared with the switches, a switch shown in its "整机配置" window, a read stopped by
// closing the window; profiles written to several switches, one of which stops answering mid-write.

#include "files.h"
#include "ser2netprocess.h"
#include "simprocess.h"

#include <windowkit/filedialogs.h>
#include <windowkit/messages.h>
#include <sitewindow/sitewindow.h>
#include <wholeswitch/wholeswitch.h>

#include <profiles/profile.h>
#include <serial/systemlibrary.h>

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QTableView>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <map>
#include <memory>
#include <set>

#include <csignal>
#include <sys/types.h>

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
        for (const auto& [name, sim] : m_Sims)
            ::kill(static_cast<pid_t>(sim->process().processId()), SIGCONT);
        Messages::SetQuestioner({});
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
        QCOMPARE(Cell(*site, 4, SiteTableModel::LastReadColumn), QStringLiteral("未读取"));
        QVERIFY(Cell(*site, 4, SiteTableModel::StateColumn, Qt::ToolTipRole).contains("没有应答"));
        // Each switch read is checked against the line: the notes of its 8N1 lines and its slave time-out of 0.
        QVERIFY2(Cell(*site, 2, SiteTableModel::StateColumn, Qt::ToolTipRole).startsWith("线路检查: 7 个提示\n• 提示: 从机口 "),
                 qPrintable(Cell(*site, 2, SiteTableModel::StateColumn, Qt::ToolTipRole)));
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
        // The state counts what differs and the warnings of the line check of what the switch would hold with
        // its profile (its negative slave time-out); the notes of the switch's own 8N1 lines only in its tip.
        QCOMPARE(Cell(*site, 3, SiteTableModel::StateColumn), QStringLiteral("不同 (2 项); 1 个警告"));
        // The tool tip names the two, with what the switch holds and what the profile says, then the findings.
        const QString tip = Cell(*site, 3, SiteTableModel::StateColumn, Qt::ToolTipRole);
        const QStringList lines = tip.split('\n');
        QVERIFY2(lines.size() > 3, qPrintable(tip));
        QVERIFY2(lines[0].startsWith("模式: 交换机 ") && lines[0].endsWith(", 配置 收完再发"), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith("从机无数据溢出时间（10MS）: 交换机 ") && lines[1].endsWith(", 配置 -5"), qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("线路检查: 1 个警告, 6 个提示"));
        QVERIFY2(tip.contains(QStringLiteral("警告: 从机无数据溢出时间")) && tip.contains(QStringLiteral("-5: 时间不能为负")), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("提示: 主口5 ")), qPrintable(tip));
        // The switch as it is: six 10-bit lines and a slave time-out of 0, and nothing that differs.
        QVERIFY2(Cell(*site, 0, SiteTableModel::StateColumn, Qt::ToolTipRole).startsWith(QStringLiteral("线路检查: 7 个提示")),
                 qPrintable(Cell(*site, 0, SiteTableModel::StateColumn, Qt::ToolTipRole)));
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

    // A switch that the inventory gives an address is asked at that address by its 整机配置 window, in
    // its reads and its writes: on a shared line, 0 would reach every switch on it.
    void addressReachesTheWholeSwitchWindow()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup", "--address", "5"}), qPrintable(sim.error()));
        frmSite site(SiteSupport{SystemTicks(), [] { return PComm::PortMap(); }, [] { return std::optional<PComm::PortAddress>(); },
                                 [](const PComm::PortMap& map) { return PComm::MakeLibrary(PComm::ChosenLibraryKind(), map); }});
        QCOMPARE(site.AddEntry("pump", sim.devicePath(), "5"), QString());
        frmWholeSwitch* window = site.OpenRow(0);
        QVERIFY(window);
        window->ReadAll();
        QVERIFY2(window->StatusText().startsWith("已读取整机配置"), qPrintable(window->StatusText()));
        const QString profile = m_Dir.filePath("addressed.json");
        QVERIFY(WriteFile(profile, R"({"format": "kt540-profile/1", "switch": {"slave_timeout": -5}})"));
        FileDialogs::SetOpenChooser([&](const FileDialogs::OpenRequest&) { return profile; });
        const auto restore = qScopeGuard([] { FileDialogs::SetOpenChooser({}); });
        window->OpenProfile();
        window->WriteChanges();
        QVERIFY2(window->StatusText().startsWith("已写入并核对"), qPrintable(window->StatusText()));
        QCOMPARE(*window->SwitchConfig().at(Device::SettingId::SlaveTimeout, 0), Device::Value(static_cast<std::uint16_t>(-5)));
        const QRegularExpression request(QStringLiteral(" in  ([0-9A-F]{2}) "));
        std::set<QString> addresses;
        for (const QString& line : sim.logLines())
            if (const auto match = request.match(line); match.hasMatch())
                addresses.insert(match.captured(1));
        QCOMPARE(addresses, (std::set<QString>{"05"}));
        QVERIFY(sim.writesReceived() > 0);
        window->close();
    }

    // A switch's "整机配置" window waits for its power-up on the switch's own port: the window's status says
    // what the main window's monitor would (the first try, how many followed, the acknowledgement), then
    // the read.
    void rowWindowWaitsForPowerUp()
    {
        m_Sims.clear();
        auto sim = std::make_unique<SimProcess>();
        QVERIFY2(sim->start(), qPrintable(sim->error())); // takes setup only within 2 s of its power-up
        SimProcess& late = *sim;
        m_Sims["late"] = std::move(sim);
        frmSite site(SiteSupport{SystemTicks(), [] { return PComm::PortMap(); }, [] { return std::optional<PComm::PortAddress>(); },
                                 [](const PComm::PortMap& map) { return PComm::MakeLibrary(PComm::ChosenLibraryKind(), map); }});
        QCOMPARE(site.AddEntry("late", late.devicePath(), {}), QString());
        frmWholeSwitch* window = site.OpenRow(0);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(late.logContains("setup window closed"), 10000);
        QTimer::singleShot(700, this, [&late] { ::kill(static_cast<pid_t>(late.process().processId()), SIGUSR1); });
        window->WaitForPowerUp();
        const QString status = window->StatusText();
        const QRegularExpressionMatch followed = QRegularExpression("^进入设置: 第一次之后又发送了 (\\d+) 次, 交换机已应答, 已进入设置模式\n已读取整机配置$").match(status);
        QVERIFY2(followed.hasMatch(), qPrintable(status));
        QCOMPARE(followed.captured(1).toInt() + 1, late.writesReceived());
        QVERIFY(m_Messages.empty());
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

    // 写入 asks first, naming the chosen switches; the answer No sends nothing.
    void writeRefusedSendsNothing()
    {
        QVERIFY2(startSite(), qPrintable(m_Failure));
        const auto site = makeSite();
        const QString folder = m_Dir.filePath("refused");
        QVERIFY(QDir().mkpath(folder));
        for (const char* name : {"net1", "local1"})
            QVERIFY(WriteFile(QDir(folder).filePath(QString(name) + ".json"), R"({"format": "kt540-profile/1", "switch": {"slave_timeout": -5}})"));
        SiteDialogs::SetFolderChooser([&](const QString&, const QString&) { return folder; });
        std::vector<Messages::Message> questions;
        Messages::SetQuestioner([&](const Messages::Message& m) {
            questions.push_back(m);
            return false;
        });
        site->Table()->selectionModel()->select(site->Model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        site->Table()->selectionModel()->select(site->Model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        site->Write();
        QVERIFY(!site->Busy());
        QCOMPARE(questions.size(), std::size_t(1));
        const QStringList lines = questions[0].text.split('\n');
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"net1", "local1"}));
        QVERIFY(m_Messages.empty());
        QTest::qWait(300);
        for (const auto& [name, sim] : m_Sims)
            QVERIFY2(sim->framesReceived() == 0, qPrintable(name));
        for (int row = 0; row < 5; ++row)
            QCOMPARE(Cell(*site, row, SiteTableModel::StateColumn), QStringLiteral("未读取"));
    }

    // Each switch is read and written only what its profile changes: one that differs is written and
    // verified (and compares equal after), one that holds its profile is unchanged, one that stops
    // answering after its first write frame says what was written, sent and not written.
    void writesEachSwitchItsProfile()
    {
        m_Sims.clear();
        for (const char* name : {"differs", "same", "stops"}) {
            auto sim = std::make_unique<SimProcess>();
            const QStringList options = QString(name) == "stops" ? QStringList{"--setup", "--delay-ms", "150"} : QStringList{"--setup"};
            QVERIFY2(sim->start(options), qPrintable(sim->error()));
            m_Sims[name] = std::move(sim);
        }
        frmSite site(SiteSupport{SystemTicks(), [] { return PComm::PortMap(); }, [] { return std::optional<PComm::PortAddress>(); },
                                 [](const PComm::PortMap& map) { return PComm::MakeLibrary(PComm::ChosenLibraryKind(), map); }});
        for (const char* name : {"differs", "same", "stops"})
            QCOMPARE(site.AddEntry(name, m_Sims[name]->devicePath(), {}), QString());
        const QString folder = m_Dir.filePath("write");
        SiteDialogs::SetFolderChooser([&](const QString&, const QString&) { return folder; });
        site.Backup(); // "same" holds its backup
        QVERIFY(waitForEnd(site));
        const char* changed = R"({"format": "kt540-profile/1", "switch": {"work_mode": "store-and-forward", "slave_timeout": -5},
                                  "ports": {"master1": {"overflow_time": 77}}})";
        for (const char* name : {"differs", "stops"})
            QVERIFY(WriteFile(QDir(folder).filePath(QString(name) + ".json"), changed));
        int asked = 0;
        Messages::SetQuestioner([&](const Messages::Message&) { return ++asked, true; });
        site.Write();
        QCOMPARE(asked, 1);
        QVERIFY(site.Busy());
        SimProcess& stops = *m_Sims["stops"];
        QTRY_VERIFY_WITH_TIMEOUT(stops.writesReceived() >= 1, 15000);
        QVERIFY(::kill(static_cast<pid_t>(stops.process().processId()), SIGSTOP) == 0);
        QVERIFY(waitForEnd(site));
        ::kill(static_cast<pid_t>(stops.process().processId()), SIGCONT);

        const struct
        {
            const char* state;
            QStringList says;
        } expected[] = {
            {"已写入", {"已写入并核对: ", "模式", "主口1"}},
            {"无需写入", {"无需写入"}},
            {"写入中断", {"没有应答", "\n已写入: ", "\n已发送但未确认: ", "\n未写入: "}},
        };
        for (int row = 0; row < 3; ++row) {
            const QString tip = Cell(site, row, SiteTableModel::StateColumn, Qt::ToolTipRole);
            QVERIFY2(Cell(site, row, SiteTableModel::StateColumn) == expected[row].state, qPrintable(QString("row %1: %2").arg(row).arg(tip)));
            QCOMPARE(Cell(site, row, SiteTableModel::StateColumn, Qt::AccessibleDescriptionRole), tip);
            for (const QString& words : expected[row].says)
                QVERIFY2(tip.contains(words), qPrintable(QString("row %1 lacks '%2': %3").arg(row).arg(words, tip)));
        }
        // The frames of the stopped switch are listed once each: those it confirmed, the one it did not, the rest.
        const QStringList lists = Cell(site, 2, SiteTableModel::StateColumn, Qt::ToolTipRole).split('\n').mid(1);
        QCOMPARE(lists.join(';').count(QStringLiteral("模式")), 1);
        QVERIFY2(site.StatusText().startsWith("写入结束: 1 台已写入, 1 台无需写入, 1 台未完成"), qPrintable(site.StatusText()));
        QVERIFY(m_Messages.empty());

        // What was written is what the switch holds now.
        site.Model()->Remove({2});
        site.Compare();
        QVERIFY(waitForEnd(site));
        QCOMPARE(Cell(site, 0, SiteTableModel::StateColumn), QStringLiteral("正常; 1 个警告")); // its slave time-out, -5
        QCOMPARE(Cell(site, 1, SiteTableModel::StateColumn), QStringLiteral("正常"));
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
