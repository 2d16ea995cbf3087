// The "现场配置" window without switches: the list model's states, columns and accessible texts, the list
// built, opened, saved and refused, a switch the main window's port or the port list keeps from being
// reached, and how the window is opened from the main window.

#include "sitefixture.h"
#include "windowfixture.h"

#include <app/translations.h>
#include <windowkit/filedialogs.h>
#include <mainwindow/monitorbox.h>
#include <sitewindow/sitewindow.h>
#include <wholeswitch/wholeswitchtable.h>

#include <scan/ccomm.h>
#include <serial/systemlibrary.h>
#include <site/linekeys.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port that nothing listens on: one the system just gave out and took back.
int ClosedPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                       && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (socket >= 0)
        ::close(socket);
    return bound ? ntohs(address.sin_port) : 0;
}

} // namespace

class TestSiteWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row; the count is static and
    // would otherwise carry over from the one before.
    void init()
    {
        SiteFixture::made() = 0;
    }

    // Each state says itself in the list; the cell's accessible text is what it shows, and a state's
    // reason is its tool tip and accessible description.
    void statesInTheList_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("differences");
        QTest::addColumn<QString>("shown");
        QTest::newRow("not read") << int(SiteState::NotRead) << 0 << "未读取";
        QTest::newRow("reading") << int(SiteState::Reading) << 0 << "正在读取";
        QTest::newRow("ok") << int(SiteState::Ok) << 0 << "正常";
        QTest::newRow("differs") << int(SiteState::Differs) << 3 << "不同 (3 项)";
        QTest::newRow("no answer") << int(SiteState::NoAnswer) << 0 << "无应答";
        QTest::newRow("busy") << int(SiteState::Busy) << 0 << "忙";
        QTest::newRow("unreachable") << int(SiteState::Unreachable) << 0 << "无法连接";
        QTest::newRow("writing") << int(SiteState::Writing) << 0 << "正在写入";
        QTest::newRow("written") << int(SiteState::Written) << 0 << "已写入";
        QTest::newRow("unchanged") << int(SiteState::Unchanged) << 0 << "无需写入";
        QTest::newRow("write stopped") << int(SiteState::WriteStopped) << 0 << "写入中断";
        QTest::newRow("mismatched") << int(SiteState::Mismatched) << 0 << "核对失败";
        QTest::newRow("not verified") << int(SiteState::NotVerified) << 0 << "已写入, 未核对";
        QTest::newRow("not written") << int(SiteState::NotWritten) << 0 << "未写入";
    }
    void statesInTheList()
    {
        QFETCH(int, state);
        QFETCH(int, differences);
        QFETCH(QString, shown);
        SiteTableModel model;
        model.SetEntries({Entry("pump-1", "COM3"), Entry("pump-2", "rfc2217://10.0.0.1:4001")});
        model.SetState(1, static_cast<SiteState>(state), QStringLiteral("why"), differences);
        const QModelIndex cell = model.index(1, SiteTableModel::StateColumn);
        QCOMPARE(model.data(cell).toString(), shown);
        QCOMPARE(model.data(cell, Qt::AccessibleTextRole).toString(), shown);
        QCOMPARE(model.data(cell, Qt::ToolTipRole).toString(), QStringLiteral("why"));
        QCOMPARE(model.data(cell, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("why"));
        QCOMPARE(model.data(model.index(0, SiteTableModel::StateColumn)).toString(), QStringLiteral("未读取"));
    }

    // A row's line check: errors and warnings counted in its state, every finding in its tip after the
    // state's reason; notes only in the tip; a new read or a state other than 正常 and 不同 clears them.
    void findingsOfARow()
    {
        SiteTableModel model;
        model.SetEntries({Entry("pump-1", "COM3")});
        const QModelIndex state = model.index(0, SiteTableModel::StateColumn);
        model.SetRead(0, SiteState::Differs, Device::Config{}, QDateTime::currentDateTime(), 2);
        model.SetFindings(0, {QStringLiteral("错误: a"), QStringLiteral("警告: b"), QStringLiteral("警告: c"), QStringLiteral("提示: d")}, 1, 2, 1);
        QCOMPARE(model.data(state).toString(), QStringLiteral("不同 (2 项); 1 个错误, 2 个警告"));
        QCOMPARE(model.data(state, Qt::AccessibleTextRole).toString(), model.data(state).toString());
        QCOMPARE(model.data(state, Qt::ToolTipRole).toString(),
                 QStringLiteral("线路检查: 1 个错误, 2 个警告, 1 个提示\n• 错误: a\n• 警告: b\n• 警告: c\n• 提示: d"));
        model.SetFindings(0, {QStringLiteral("提示: d")}, 0, 0, 1);
        QCOMPARE(model.data(state).toString(), QStringLiteral("不同 (2 项)"));
        QCOMPARE(model.data(state, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("线路检查: 1 个提示\n• 提示: d"));
        // A reason given after the findings keeps them.
        model.SetState(0, SiteState::Differs, QStringLiteral("校验: 交换机 NONE, 配置 EVEN"), 2);
        QCOMPARE(model.data(state, Qt::ToolTipRole).toString(), QStringLiteral("校验: 交换机 NONE, 配置 EVEN\n线路检查: 1 个提示\n• 提示: d"));
        model.SetRead(0, SiteState::Ok, Device::Config{}, QDateTime::currentDateTime());
        QVERIFY(!model.data(state, Qt::ToolTipRole).isValid());
        model.SetFindings(0, {QStringLiteral("警告: b")}, 0, 1, 0);
        model.SetState(0, SiteState::NoAnswer, QStringLiteral("why"));
        QCOMPARE(model.data(state).toString(), QStringLiteral("无应答"));
        QCOMPARE(model.data(state, Qt::ToolTipRole).toString(), QStringLiteral("why"));
        model.SetState(0, SiteState::NotRead);
        QVERIFY(!model.data(state, Qt::ToolTipRole).isValid());
    }

    void columnsOfARow()
    {
        SiteTableModel model;
        Site::InventoryEntry addressed = Entry("pump-2", "tcp://10.0.0.1:4002");
        addressed.address = 3;
        model.SetEntries({Entry("pump-1", "COM3"), addressed});
        QCOMPARE(model.columnCount(), 4);
        QStringList headers;
        for (int column = 0; column < model.columnCount(); ++column)
            headers << model.headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"名称", "端口", "状态", "上次读取"}));
        QCOMPARE(model.data(model.index(0, SiteTableModel::PortColumn)).toString(), QStringLiteral("COM3"));
        QCOMPARE(model.data(model.index(1, SiteTableModel::NameColumn), Qt::AccessibleTextRole).toString(), QStringLiteral("pump-2"));
        QCOMPARE(model.data(model.index(1, SiteTableModel::PortColumn)).toString(), QStringLiteral("tcp://10.0.0.1:4002 (地址 3)"));
        QCOMPARE(model.data(model.index(1, SiteTableModel::LastReadColumn)).toString(), QStringLiteral("未读取"));
        model.SetRead(1, SiteState::Ok, Device::Config{}, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        QCOMPARE(model.data(model.index(1, SiteTableModel::LastReadColumn)).toString(), QStringLiteral("2026-03-04 05:06:07"));
        model.Remove({1, 0, 1});
        QCOMPARE(model.rowCount(), 0);
    }

    void addsChecked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        // Only the beginning is compared, so a refusal may go on to explain itself without
        // breaking the test.
        QTest::addColumn<QString>("error"); // its beginning; empty: taken
        QTest::newRow("a number port") << "pump-1" << "COM1" << "" << "";
        QTest::newRow("a device server") << "pump-2" << "rfc2217://10.0.0.1:4001" << "5" << "";
        QTest::newRow("a bad name") << "a b" << "COM1" << "" << "“a b”不能作为交换机名称";
        QTest::newRow("a name given twice") << "taken" << "COM1" << "" << "清单中已有名为“taken”的交换机";
        QTest::newRow("no port") << "x" << "" << "" << "“”不是端口";
        QTest::newRow("a bad network port") << "x" << "tcp://host" << "" << "“tcp://host”不是端口";
        // One of two bad addresses: this one is a whole number out of range, the next is no whole
        // number. Both are refused with the same wording.
        QTest::newRow("an address too high") << "x" << "COM1" << "248" << "地址“248”无效";
        QTest::newRow("an address with a point") << "x" << "COM1" << "1.5" << "地址“1.5”无效";
    }
    void addsChecked()
    {
        QFETCH(QString, name);
        QFETCH(QString, port);
        QFETCH(QString, address);
        QFETCH(QString, error);
        SiteFixture f;
        // Gives the list one row, which is also what the duplicate name runs into. An entry taken
        // makes it two rows and lands in row 1; a refused one leaves it at one.
        QCOMPARE(f.site->AddEntry(QStringLiteral("taken"), QStringLiteral("COM2"), QString()), QString());
        // AddEntry answers with an empty text when it took the entry, otherwise with the reason it
        // did not.
        const QString said = f.site->AddEntry(name, port, address);
        QVERIFY2(error.isEmpty() ? said.isEmpty() : said.startsWith(error), qPrintable(said));
        QCOMPARE(f.site->Model()->rowCount(), error.isEmpty() ? 2 : 1);
        if (error.isEmpty())
            QCOMPARE(f.Cell(1, SiteTableModel::NameColumn), name);
    }

    // 另存为 writes what 打开 reads back; a file that is no inventory is refused with its reason and the
    // list stays as it was.
    void savesOpensAndRefuses()
    {
        QTemporaryDir dir;
        SiteFixture f;
        QCOMPARE(f.site->AddEntry("pump-1", "COM1", "3"), QString());
        QCOMPARE(f.site->AddEntry("pump-2", "tcp://127.0.0.1:4002", ""), QString());
        const QString path = dir.filePath("site.txt");
        // The chooser stands in for the save dialog, so SaveInventory runs through to the file
        // without waiting for a user.
        FileDialogs::SetChooser([&](const FileDialogs::SaveRequest&) { return path; });
        f.site->SaveInventory();
        QVERIFY2(f.messages.empty(), f.messages.empty() ? "" : qPrintable(f.messages.front().text));

        // A second window, so the entries can only have come from the file. Its fixture takes over
        // the global presenter: from here on messages arrive in other.messages, not in f.messages.
        SiteFixture other;
        FileDialogs::SetOpenChooser([&](const FileDialogs::OpenRequest&) { return path; });
        other.site->OpenInventory();
        QCOMPARE(other.site->Model()->rowCount(), 2);
        // The address is read back with the port, so the file keeps it.
        QCOMPARE(other.Cell(0, SiteTableModel::PortColumn), QStringLiteral("COM1 (地址 3)"));
        QCOMPARE(other.Cell(1, SiteTableModel::PortColumn), QStringLiteral("tcp://127.0.0.1:4002"));

        QFile bad(dir.filePath("bad.txt"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("pump-3 COM1\npump-3 COM2\n");
        bad.close();
        FileDialogs::SetOpenChooser([&](const FileDialogs::OpenRequest&) { return bad.fileName(); });
        other.site->OpenInventory();
        QCOMPARE(other.messages.size(), std::size_t(1));
        QVERIFY2(other.messages[0].text.contains("第 2 行") && other.messages[0].text.contains("重复命名"),
                 qPrintable(other.messages[0].text));
        QCOMPARE(other.site->Model()->rowCount(), 2);

        // A file that cannot be opened at all gets its own message, apart from that for a file
        // with bad contents; the list keeps its two rows in both cases.
        FileDialogs::SetOpenChooser([&](const FileDialogs::OpenRequest&) { return dir.filePath("missing.txt"); });
        other.site->OpenInventory();
        QCOMPARE(other.messages.size(), std::size_t(2));
        QVERIFY(other.messages[1].text.startsWith("无法读取清单"));
        QCOMPARE(other.site->Model()->rowCount(), 2);
    }

    void removesTheChosen()
    {
        SiteFixture f;
        for (const char* name : {"a", "b", "c"})
            QCOMPARE(f.site->AddEntry(name, "COM1", ""), QString());
        // With nothing chosen the user is told so and no row goes.
        f.site->RemoveChosen();
        QCOMPARE(f.messages.size(), std::size_t(1));
        QCOMPARE(f.site->Model()->rowCount(), 3);
        f.site->Table()->selectRow(0);
        // Adds row 2 to the selection instead of replacing it, so the chosen rows are not
        // adjacent. Removing row 0 first would move "c" up to row 1, so the rows must be removed
        // in a way that allows for the shift; "b" is what has to remain.
        f.site->Table()->selectionModel()->select(f.site->Model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        f.site->RemoveChosen();
        QCOMPARE(f.site->Model()->rowCount(), 1);
        QCOMPARE(f.Cell(0, SiteTableModel::NameColumn), QStringLiteral("b"));
    }

    // An inventory that cannot be read is refused with its line and why, in the window's language: in
    // Chinese with no English words but the data it quotes, in English as kt540ctl says it.
    void inventoryRefusalInTheWindowsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QStringList>("quoted"); // what the refusal quotes from the file
        const struct
        {
            const char* name;
            // A QByteArray made from a plain literal ends at the first NUL, so the first case
            // passes its length, 15, to keep the second line whole.
            QByteArray text;
            int line;
            // Given exactly as the refusal shows it, quotation marks included where it has them;
            // the byte that is no UTF-8 appears as the four characters \xFF. An empty list means
            // nothing from the file is looked for.
            QStringList quoted;
        } cases[] = {
            {"a NUL byte", QByteArray("a COM1\nb\0 COM2\n", 15), 2, {}},
            {"no switch name", "-x COM1\n", 1, {"'-x'"}},
            {"a name that is no UTF-8", "ok COM1\n\xFF COM2\n", 2, {"'\\xFF'"}},
            {"no port", "# pumps\npump-1\n", 2, {"pump-1"}},
            {"no port it can name", "pump-1 rfc2217://nope\n", 1, {"'rfc2217://nope'"}},
            {"an unknown option", "pump-1 COM1 speed=9\n", 1, {"'speed=9'"}},
            {"the address twice", "pump-1 COM1 address=1 address=2\n", 1, {}},
            {"an address out of range", "pump-1 COM1 address=300\n", 1, {"'300'"}},
            {"a name twice", "pump-3 COM1\npump-3 COM2\n", 2, {"pump-3"}},
        };
        // Each of the nine cases runs once in each language, 18 rows in all.
        for (const char* language : {"zh", "en"})
            for (const auto& c : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(language, c.name))) << language << c.text << c.line << c.quoted;
    }
    void inventoryRefusalInTheWindowsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(QStringList, quoted);
        const Languages::Language* chosen = Languages::Find(language.toStdString());
        // Find's pointer is checked before it is used. The translation is installed before the
        // fixture builds its window, so that window starts in the language under test.
        QVERIFY(chosen && Translations::InstallProgramTranslation(*chosen));
        // Puts the source language back however the test ends, by a failed check or the early
        // return for English too; the other tests compare Chinese texts.
        const auto back = qScopeGuard([] { Translations::InstallProgramTranslation(Languages::Source()); });
        SiteFixture f;
        // An entry that must outlive the refusal: the count stays 1 only if nothing was added and
        // nothing was replaced.
        QCOMPARE(f.site->AddEntry("kept", "COM1", ""), QString());
        const QString shown = QStringLiteral("/sites/north.txt");
        // The text is passed in directly and the path is only for showing, so no such file has to
        // exist.
        const QString refusal = f.site->TakeInventory(text.toStdString(), shown);
        QCOMPARE(f.site->Model()->rowCount(), 1);
        QVERIFY2(refusal.contains(shown), qPrintable(refusal));
        // The parser's own message serves as the reference, and its line number is checked first,
        // so a wrong line fails in both languages.
        const QString english = QString::fromStdString(Site::ReadInventory(text.toStdString()).error);
        QVERIFY(english.startsWith(QStringLiteral("line %1: ").arg(line)));
        // In English the parser's message must stand word for word at the end of the refusal,
        // after a colon, so nothing more needs checking.
        if (language == QLatin1String("en")) {
            QVERIFY2(refusal.endsWith(QStringLiteral(": ") + english), qPrintable(refusal));
            return;
        }
        QVERIFY2(refusal.contains(QStringLiteral("第 %1 行: ").arg(line)), qPrintable(refusal));
        // What may stay in Latin letters is taken out bit by bit: the path, the parts quoted from
        // the file, then the fixed names. A letter left over is an English word that was not
        // translated. In the pattern address=N stands before address= because the first
        // alternative that fits is taken; the other way round the N would be left behind.
        QString words = refusal;
        words.remove(shown);
        for (const QString& part : quoted) {
            QVERIFY2(words.contains(part), qPrintable(refusal));
            words.remove(part);
        }
        // Names, not words: the encodings, the byte, the option and the ports' schemes.
        words.remove(QRegularExpression(QStringLiteral("UTF-8|NUL|address=N|address=|rfc2217://|tcp://")));
        QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(refusal));
    }

    // A switch on the port the main window holds is busy, one whose number is not in the port list cannot
    // be reached: neither gets a library, nothing is sent to them.
    void reachesNoPortItMayNot()
    {
        SiteFixture f({{1, PComm::DevicePort("/dev/fake1")}}, PComm::DevicePort("/dev/fake1"));
        QCOMPARE(f.site->AddEntry("held", "COM1", ""), QString());
        QCOMPARE(f.site->AddEntry("nowhere", "COM7", ""), QString());
        QSignalSpy ended(f.site.get(), &frmSite::WorkEnded);
        f.site->ReadAll();
        QVERIFY(!f.site->Busy() || ended.wait(5000));
        QCOMPARE(f.Cell(0, SiteTableModel::StateColumn), QStringLiteral("忙"));
        QVERIFY(f.Cell(0, SiteTableModel::StateColumn, Qt::ToolTipRole).startsWith("主窗口正在使用此端口 (/dev/fake1)"));
        QCOMPARE(f.Cell(1, SiteTableModel::StateColumn), QStringLiteral("无法连接"));
        QCOMPARE(f.Cell(1, SiteTableModel::StateColumn, Qt::ToolTipRole), QStringLiteral("端口列表中没有 COM7"));
        QCOMPARE(SiteFixture::made(), 0);
        QCOMPARE(f.site->StatusText(), QStringLiteral("读取结束: 没有可以连接的交换机"));
    }

    // 比较 refuses the whole folder when a switch's profile cannot be used, before anything is sent.
    void compareNeedsEveryProfile()
    {
        QTemporaryDir dir;
        // Profiles are found by switch name: "a" gets a.json, while b.json is never written.
        QFile good(dir.filePath("a.json"));
        QVERIFY(good.open(QIODevice::WriteOnly));
        // Naming the format is enough for a usable profile; no setting has to be in it.
        good.write("{\"format\": \"kt540-profile/1\"}");
        good.close();
        SiteFixture f;
        QCOMPARE(f.site->AddEntry("a", "COM1", ""), QString());
        QCOMPARE(f.site->AddEntry("b", "COM1", ""), QString());
        SiteDialogs::SetFolderChooser([&](const QString&, const QString&) { return dir.path(); });
        f.site->Compare();
        QVERIFY(!f.site->Busy());
        // One message for the whole folder, naming just the profile that cannot be used: a.json
        // must not be in it.
        QCOMPARE(f.messages.size(), std::size_t(1));
        QVERIFY2(f.messages[0].text.startsWith("以下配置文件无法使用, 未发送任何数据:") && f.messages[0].text.contains("b.json"),
                 qPrintable(f.messages[0].text));
        QVERIFY(!f.messages[0].text.contains("a.json"));
        QCOMPARE(SiteFixture::made(), 0);
    }

    // The entry is on the monitor's context menu and on the window's own, with Ctrl+F9; it opens one
    // window, shown again on each use.
    void openedFromTheMenusAndCtrlF9()
    {
        WindowFixture f;
        QAction* action = f.window->SiteAction();
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("现场配置…"));
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F9));
        QVERIFY(f.window->actions().contains(action));
        // The caller owns the menu, while the action in it must be the very one the window holds,
        // not a copy.
        const std::unique_ptr<QMenu> menu = f.child<MonitorBox>("txtMonitor")->createContextMenu(QPoint());
        QVERIFY(menu->actions().contains(action));
        QVERIFY(menu->actions().contains(f.window->WholeSwitchAction()));
        f.window->show();
        f.window->activateWindow();
        // A shortcut works only in the active window, so the key must not be sent before the
        // window system has made it active.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QTest::keyClick(f.child<MonitorBox>("txtMonitor"), Qt::Key_F9, Qt::ControlModifier);
        // The key press hands back no pointer, so the window it opened is looked for among the
        // visible top-level ones.
        const auto windows = QApplication::topLevelWidgets();
        const auto found = std::find_if(windows.begin(), windows.end(), [](QWidget* w) { return qobject_cast<frmSite*>(w) && w->isVisible(); });
        QVERIFY(found != windows.end());
        QCOMPARE((*found)->windowTitle(), QStringLiteral("现场配置"));
        QCOMPARE((*found)->objectName(), QStringLiteral("frmSite"));
        (*found)->close();
        // The window was closed just before; triggering the action must show that same one again,
        // which the pointer from ShowSite confirms.
        action->trigger();
        QCOMPARE(f.window->ShowSite(), *found);
        QVERIFY((*found)->isVisible());
        // The port list is the main window's.
        auto* site = static_cast<frmSite*>(*found);
        QCOMPARE(site->AddEntry("one", "COM1", ""), QString());
        QVERIFY(site->AddEntry("two", "rfc2217://nope", "").startsWith("“rfc2217://nope”不是端口"));
    }

    // A device server that refuses the connection is said to have refused it, with its address, in the
    // row and in the message of a row's 整机配置 window; never "没有这个串口". That window's first words
    // say that it opens the switch's port itself, and Esc closes it.
    void deviceServerRefuses()
    {
        const int port = ClosedPort();
        QVERIFY(port > 0);
        SiteFixture f;
        const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
        QCOMPARE(f.site->AddEntry("refusing", url, ""), QString());
        QSignalSpy ended(f.site.get(), &frmSite::WorkEnded);
        f.site->ReadAll();
        QVERIFY(!f.site->Busy() || ended.wait(10000));
        const QString refused = QStringLiteral("设备服务器拒绝连接: 127.0.0.1:%1").arg(port);
        QCOMPARE(f.Cell(0, SiteTableModel::StateColumn), QStringLiteral("无法连接"));
        QCOMPARE(f.Cell(0, SiteTableModel::StateColumn, Qt::ToolTipRole), refused);

        frmWholeSwitch* window = f.site->OpenRow(0);
        QVERIFY(window);
        QCOMPARE(window->StatusText(), QStringLiteral("此窗口在工作时自己打开 %1 (交换机须处于设置模式): 请点击“全部读取”").arg(url));
        window->ReadAll();
        QCOMPARE(f.messages.size(), std::size_t(1));
        QCOMPARE(f.messages[0].text, QStringLiteral("无法打开 %1: %2").arg(url, refused));
        QVERIFY(window->isVisible());
        // From the port table, which leaves Esc to the window when no cell is being edited.
        QTest::keyClick(window->PortTable(), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
    }

    // 打开… and the folder choosers start in a folder that exists: the one used last, else the documents
    // folder, else the home folder.
    void dialogsStartInAFolderThatExists_data()
    {
        QTest::addColumn<bool>("documents");
        QTest::addColumn<QString>("lastUsed"); // "gone": a folder removed since
        QTest::addColumn<QString>("start");    // "home", "documents" or "last"
        QTest::newRow("first, no documents folder") << false << "" << "home";
        QTest::newRow("first, with a documents folder") << true << "" << "documents";
        QTest::newRow("the folder used last") << false << "last" << "last";
        QTest::newRow("the folder used last, removed since") << true << "gone" << "documents";
    }
    void dialogsStartInAFolderThatExists()
    {
        QFETCH(bool, documents);
        QFETCH(QString, lastUsed);
        QFETCH(QString, start);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
        const auto back = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        if (documents)
            QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        const QString last = home.filePath(QStringLiteral("last"));
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("last")));
        QString used = lastUsed == "last" ? last : lastUsed == "gone" ? home.filePath(QStringLiteral("gone")) : QString();
        const QString expected = start == "home" ? home.path() : start == "documents" ? home.filePath(QStringLiteral("Documents")) : last;
        QCOMPARE(QDir(FileDialogs::StartFolder(used)).canonicalPath(), QDir(expected).canonicalPath());

        // The site's 打开… asks from there the first time.
        if (lastUsed.isEmpty()) {
            SiteFixture f;
            QString asked;
            FileDialogs::SetOpenChooser([&](const FileDialogs::OpenRequest& request) { return asked = request.folder, QString(); });
            f.site->OpenInventory();
            QCOMPARE(QDir(asked).canonicalPath(), QDir(expected).canonicalPath());
        }
    }

    // The ports' keys of a run are found on the run's thread: while a device server's name keeps them
    // waiting (here for a second), the window's events go on and its timers fire; the run goes on after.
    void namesLookedUpOffTheWindowsThread()
    {
        std::atomic<bool> looking{false};
        std::atomic<bool> looked{false};
        std::atomic<bool> onWindowThread{false};
        SiteSupport support{SystemTicks(), [] { return PComm::PortMap(); }, [] { return std::optional<PComm::PortAddress>(); },
                            [](const PComm::PortMap& m) { return PComm::MakeLibrary(PComm::ChosenLibraryKind(), m); }};
        QThread* const windowThread = QThread::currentThread();
        support.lineKeys = [&](const std::vector<PComm::PortAddress>& ports, const std::vector<PComm::PortMap>& maps,
                               const std::function<bool()>& stop) {
            onWindowThread = QThread::currentThread() == windowThread;
            looking = true;
            for (int i = 0; i < 100 && !stop(); ++i)
                QThread::msleep(10);
            looked = true;
            return Site::LineKeys(ports, maps, stop);
        };
        frmSite site(support);
        QCOMPARE(site.AddEntry("far", QStringLiteral("rfc2217://127.0.0.1:%1").arg(ClosedPort()), ""), QString());
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ticks += looking && !looked ? 1 : 0; });
        timer.start(20);
        QSignalSpy ended(&site, &frmSite::WorkEnded);
        site.ReadAll();
        QVERIFY(!looked);
        QVERIFY(site.Busy());
        QVERIFY(ended.wait(10000));
        QVERIFY(looked);
        QVERIFY(!onWindowThread);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QCOMPARE(site.Model()->data(site.Model()->index(0, SiteTableModel::StateColumn)).toString(), QStringLiteral("无法连接"));
    }

    // A row's port that keeps its open waiting (a device server that takes the connection and never
    // answers) is opened as the main window opens one: the events go on, from 300 ms a dialog names the
    // port and offers 取消, which ends the open; the window says it was cancelled and nothing is left open.
    void rowOpenShowsProgressAndCancels()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        const auto closeListener = qScopeGuard([listener] { ::close(listener); });
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(listener, 4) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        const QString url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(ntohs(address.sin_port));

        SiteFixture f;
        QCOMPARE(f.site->AddEntry("mute", url, ""), QString());
        frmWholeSwitch* window = f.site->OpenRow(0);
        QVERIFY(window);
        QElapsedTimer clock;
        qint64 shownAfter = -1;
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("dlgOpenProgress"));
            if (dialog && dialog->isVisible() && shownAfter < 0) {
                shownAfter = clock.elapsed();
                QVERIFY(dialog->labelText().contains(url));
                QPushButton* cancel = dialog->findChild<QPushButton*>();
                QVERIFY(cancel && cancel->text() == QStringLiteral("取消"));
                cancel->click();
            }
        });
        timer.start(20);
        clock.start();
        window->ReadAll();
        QVERIFY2(shownAfter >= 290, qPrintable(QString::number(shownAfter)));
        QVERIFY(ticks >= 10);
        QCOMPARE(f.messages.size(), std::size_t(1));
        QCOMPARE(f.messages[0].text, QStringLiteral("已取消打开 %1").arg(url));
        QVERIFY(!window->Busy());
        QVERIFY(!window->findChild<QProgressDialog*>(QStringLiteral("dlgOpenProgress")));
    }

    // The main window's open port is the site's busy one.
    void mainWindowsPortIsBusy()
    {
        WindowFixture f;
        f.OpenPort();
        QVERIFY(f.window->Comm()->PortOpen());
        frmSite* site = f.window->ShowSite();
        QCOMPARE(site->AddEntry("held", "COM1", ""), QString());
        QSignalSpy ended(site, &frmSite::WorkEnded);
        site->ReadAll();
        QVERIFY(!site->Busy() || ended.wait(5000));
        QCOMPARE(site->Model()->data(site->Model()->index(0, SiteTableModel::StateColumn)).toString(), QStringLiteral("忙"));
        site->close();
    }
};

QTEST_MAIN(TestSiteWindow)
#include "tst_sitewindow.moc"
