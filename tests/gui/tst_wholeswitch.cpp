// The "整机配置" window on the fake serial library and clock: reading the whole switch (and the window's
// frames when the switch refuses the long read), the frames of a write and its verification, a device
// lost halfway, profiles that load, save and are refused, the cells' number entry, how the window is
// opened and shares the main window's port, the line check's marks, the line-timing dialog, a write
// with an error that asks first, and the wait for power-up.

#include "ctlprocess.h"
#include "fakeswitch.h"
#include "wholeswitchcells.h"
#include "windowfixture.h"

#include <app/translations.h>

#include <windowkit/filedialogs.h>
#include <wholeswitch/linetimingdialog.h>
#include <mainwindow/monitorbox.h>
#include <wholeswitch/wholeswitch.h>

#include <windowkit/linecheckwords.h>

#include <profiles/plan.h>
#include <profiles/powerup.h>
#include <profiles/profile.h>
#include <protocol/modbusrtu.h>
#include <scan/ccomm.h>

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QTableWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <set>
#include <utility>

#include <sys/stat.h>

using namespace Device;
using Bytes = std::vector<std::uint8_t>;

namespace {

QString Hex(const Bytes& frame)
{
    return QString::fromStdString(Module1::GetHEXString(frame));
}

Bytes WithCrc(Bytes frame)
{
    Module1::AppendCRC(frame);
    return frame;
}

struct Fixture
{
    Fixture()
    {
        f.OpenPort();
        f.serial.respond = [this](const Bytes& frame) { return sw.Answer(frame); };
        sw.line = &f.serial;
        FileDialogs::SetChooser([this](const FileDialogs::SaveRequest&) { return savePath; });
        FileDialogs::SetOpenChooser([this](const FileDialogs::OpenRequest&) { return openPath; });
        Messages::SetQuestioner([this](const Messages::Message& m) {
            questions.push_back(m);
            return answer;
        });
        window = f.window->ShowWholeSwitch();
        window->SetPause([this](std::uint32_t ms) {
            f.clock.Elapse(ms);
            pollingWhileWorking |= f.window->PollTimer()->isActive();
            mainEnabledWhileWorking |= f.window->isEnabled();
            if (duringWork)
                std::exchange(duringWork, {})();
        });
    }
    ~Fixture()
    {
        FileDialogs::SetChooser({});
        FileDialogs::SetOpenChooser({});
        Messages::SetQuestioner({});
    }

    void Click(const char* button) { ::click(*window, QString::fromLatin1(button)); }
    QString Cell(SettingId id, int port) const { return window->CellText(id, port); }
    void Choose(SettingId id, int port, const QString& text) { WholeSwitchCells::Choose(*window, id, port, text); }
    void Type(SettingId id, int port, const QString& text) { WholeSwitchCells::Type(*window, id, port, text); }
    QString LastMessage() const { return f.messages.empty() ? QString() : f.messages.back().text; }
    QString WriteFile(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("profile.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    WindowFixture f;
    FakeSwitch sw;
    QTemporaryDir dir;
    QString savePath;
    QString openPath;
    frmWholeSwitch* window = nullptr;
    bool pollingWhileWorking = false;
    bool mainEnabledWhileWorking = false;
    std::function<void()> duringWork; // run once, at the first wait of the work
    std::vector<Messages::Message> questions;
    bool answer = false; // to each question
};

const Bytes ReadWholeSwitch = {0x00, 0x03, 0x00, 0x00, 0x00, 0x48};

} // namespace

class TestWholeSwitch : public QObject
{
    Q_OBJECT

private slots:
    // One request for the whole switch; every cell and reading shows what the registers hold, and both
    // frames are in the monitor as the main window writes its own.
    void readAllTakesOneRequest()
    {
        Fixture x;
        x.sw.regs[0x16] = 2;    // 主口2: EVEN
        x.sw.regs[0x40] = 1;    // 主口2: 115200 (0x0001C200)
        x.sw.regs[0x41] = 0xC200;
        x.Click("cmdReadAll");
        QCOMPARE(x.f.serial.written.size(), std::size_t(1));
        QCOMPARE(x.f.serial.written[0], WithCrc(ReadWholeSwitch));
        QCOMPARE(x.Cell(SettingId::Parity, 2), QStringLiteral("EVEN"));
        QCOMPARE(x.Cell(SettingId::Parity, 1), QStringLiteral("NONE"));
        QCOMPARE(x.Cell(SettingId::Baud, 2), QStringLiteral("115200"));
        QCOMPARE(x.Cell(SettingId::WorkMode, 0), QStringLiteral("收完再发"));
        QCOMPARE(x.Cell(SettingId::SlaveTimeout, 0), QStringLiteral("-7"));
        QCOMPARE(x.Cell(SettingId::OverflowTime, 5), QStringLiteral("4"));
        QCOMPARE(child<QLineEdit>(*x.window, QStringLiteral("txtTemperature"))->text(), QStringLiteral("25.3"));
        QCOMPARE(child<QLineEdit>(*x.window, QStringLiteral("txtModuleTemperature"))->text(), QStringLiteral("31"));
        QVERIFY(x.f.messages.empty());
        QCOMPARE(x.window->StatusText(), QStringLiteral("已读取整机配置"));
        const QString monitor = x.f.window->MonitorText();
        QVERIFY2(monitor.contains(QStringLiteral("发送: \r\n") + Hex(WithCrc(ReadWholeSwitch)) + QStringLiteral("\r\n")),
                 qPrintable(monitor));
        QVERIFY(monitor.contains(QStringLiteral("接收: \r\n00 03 90 00 FD")));
        // The main window's reading paused while the window worked, and it has its port and controls back.
        QVERIFY(!x.pollingWhileWorking);
        QVERIFY(!x.mainEnabledWhileWorking);
        QVERIFY(x.f.window->isEnabled());
        QVERIFY(x.f.window->PollTimer()->isActive());
        // The port was the main window's, used as it was: neither opened nor closed again.
        QVERIFY(x.f.serial.CallsOf("sio_open").empty());
        QVERIFY(x.f.serial.CallsOf("sio_close").empty());
        QVERIFY(x.f.window->Comm()->PortOpen());
    }

    // A switch that refuses the long read (exception 03) is read with the window's frames, one per
    // setting and reading; the exception is named in the monitor under its frame.
    void readAllFallsBackToTheWindowsFrames()
    {
        Fixture x;
        x.sw.maxRead = 2;
        x.sw.regs[0x2A] = 300; // 主口2's overflow time
        x.Click("cmdReadAll");
        const std::size_t windowFrames = Profiles::WindowReads(0, RegisterCount).size();
        QCOMPARE(x.f.serial.written.size(), 1 + windowFrames);
        QCOMPARE(x.f.serial.written[1], WithCrc({0x00, 0x03, 0x00, 0x3C, 0x00, 0x02}));
        QCOMPARE(x.Cell(SettingId::OverflowTime, 2), QStringLiteral("300"));
        QCOMPARE(x.window->SwitchConfig().at(SettingId::SlaveTimeout, 0), std::optional<Value>(0xFFF9));
        QVERIFY(x.window->StatusText().contains(QStringLiteral("逐项读取")));
        QVERIFY(x.f.window->MonitorText().contains(QStringLiteral("异常响应: 功能码 03, 异常码 03")));
        QVERIFY(x.f.messages.empty());
    }

    // A switch that does not answer: the operator is told, and the table keeps what it showed.
    void noAnswerLeavesTheTableAsItWas()
    {
        Fixture x;
        x.Click("cmdReadAll");
        x.Choose(SettingId::Parity, 3, QStringLiteral("ODD"));
        const Config before = x.window->TableConfig();
        x.sw.silent = true;
        x.Click("cmdReadAll");
        QCOMPARE(x.f.messages.size(), std::size_t(1));
        QVERIFY2(x.LastMessage().contains(QStringLiteral("交换机没有应答")), qPrintable(x.LastMessage()));
        QVERIFY(x.window->TableConfig().values == before.values);
        QCOMPARE(x.Cell(SettingId::Parity, 3), QStringLiteral("ODD"));
        QVERIFY(x.f.window->isEnabled());
    }

    // What differs is written one frame per family (16 over all six ports, 06 for a switch-wide setting),
    // then read back; the switch holds it and the window says what was written.
    void writeSendsOneFramePerFamilyAndVerifies()
    {
        Fixture x;
        x.Click("cmdReadAll");
        x.Choose(SettingId::Parity, 2, QStringLiteral("EVEN"));
        x.Choose(SettingId::Parity, 4, QStringLiteral("ODD"));
        x.Type(SettingId::SlaveTimeout, 0, QStringLiteral("25"));
        QVERIFY(x.window->CellDiffers(SettingId::Parity, 2));
        x.f.serial.ClearLog();
        x.Click("cmdWrite");
        QCOMPARE(x.f.serial.written.size(), std::size_t(4));
        QCOMPARE(x.f.serial.written[0], WithCrc(ReadWholeSwitch));
        QCOMPARE(x.f.serial.written[1], WithCrc({0x00, 0x10, 0x00, 0x14, 0x00, 0x06, 0x0C, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0}));
        QCOMPARE(x.f.serial.written[2], WithCrc({0x00, 0x06, 0x00, 0x32, 0x00, 25}));
        QCOMPARE(x.f.serial.written[3], WithCrc(ReadWholeSwitch));
        QCOMPARE(x.sw.regs[0x16], std::uint16_t(2));
        QCOMPARE(x.sw.regs[0x32], std::uint16_t(25));
        QVERIFY(x.f.messages.empty());
        QCOMPARE(x.window->StatusText(), QStringLiteral("已写入并核对: 校验 (主口2, 主口4); 从机无数据溢出时间（10MS）"));
        QVERIFY(!x.window->CellDiffers(SettingId::Parity, 2));
        // Nothing left to write: only the read.
        x.f.serial.ClearLog();
        x.Click("cmdWrite");
        QCOMPARE(x.f.serial.written.size(), std::size_t(1));
        QCOMPARE(x.window->StatusText(), QStringLiteral("交换机已保存表中的配置: 无需写入"));
    }

    // A switch that acknowledges a write and keeps its old value: the read back names the cell, and the
    // cell stays marked.
    void verificationThatFailsIsReported()
    {
        Fixture x;
        x.Click("cmdReadAll");
        x.sw.stuck = {0x2B}; // 主口3's overflow time
        x.Type(SettingId::OverflowTime, 3, QStringLiteral("9"));
        x.Click("cmdWrite");
        QCOMPARE(x.f.messages.size(), std::size_t(1));
        QVERIFY2(x.LastMessage().contains(QStringLiteral("核对失败")), qPrintable(x.LastMessage()));
        QVERIFY(x.LastMessage().contains(QStringLiteral("主口3 有数据溢出时间: 写入 9, 交换机为 4")));
        QVERIFY(x.window->CellDiffers(SettingId::OverflowTime, 3));
        QCOMPARE(x.window->PortCells()->Cell(SettingId::OverflowTime, 3).data(Qt::ToolTipRole).toString(), QStringLiteral("交换机 4, 配置 9"));
    }

    // Every frame acknowledged, then no answer to the read back: the window says that all was written and
    // why the verifying read failed; nothing was compared, so no cell is said to be mismatched.
    void writtenButNotReadBack()
    {
        Fixture x;
        x.Click("cmdReadAll");
        x.Choose(SettingId::Parity, 2, QStringLiteral("EVEN"));
        x.sw.writesBeforeSilence = 1;
        x.Click("cmdWrite");
        QCOMPARE(x.sw.regs[0x16], std::uint16_t(2));
        QCOMPARE(x.f.messages.size(), std::size_t(1));
        QCOMPARE(x.LastMessage(), QStringLiteral("已全部写入, 但核对读取失败: 交换机没有应答 (核对读取): 交换机是否已接好并处于设置模式?"));
        QCOMPARE(x.window->StatusText(), x.LastMessage());
        QVERIFY(!x.LastMessage().contains(QStringLiteral("核对失败")));
    }

    // The device goes away after the first of two frames: the window says what was written, what was sent
    // without its acknowledgement and what not; the main window notices the lost port.
    void deviceLostInTheMiddleOfAWrite()
    {
        Fixture x;
        x.Click("cmdReadAll");
        x.Choose(SettingId::StopBits, 0, QStringLiteral("2.0"));
        x.Choose(SettingId::ByteLength, 1, QStringLiteral("7b"));
        x.Choose(SettingId::WorkMode, 0, QStringLiteral("边收边发"));
        x.sw.writesBeforeUnplug = 1;
        x.Click("cmdWrite");
        QCOMPARE(x.f.messages.size(), std::size_t(1));
        const QString message = x.LastMessage();
        QVERIFY2(message.contains(QStringLiteral("设备已断开 (写入字节长度 (主口1))")), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("已写入: 停止位 (从机口)")));
        QVERIFY(message.contains(QStringLiteral("已发送但未确认: 字节长度 (主口1)")));
        QVERIFY(message.contains(QStringLiteral("未写入: 模式")));
        QVERIFY(x.f.window->MonitorText().contains(QStringLiteral("设备已断开: COM1")));
        QVERIFY(!x.f.window->Comm()->PortOpen());
        QVERIFY(x.f.window->isEnabled());
        // The table keeps the operator's values for another try.
        QCOMPARE(x.Cell(SettingId::WorkMode, 0), QStringLiteral("边收边发"));
        // With the port gone the window says so and sends nothing.
        x.f.serial.ClearLog();
        x.Click("cmdReadAll");
        QVERIFY(x.f.serial.written.empty());
        QVERIFY(x.LastMessage().contains(QStringLiteral("串口未打开")));
    }

    // The status of an interrupted write is long (what was written, sent and not written): it wraps within
    // a few lines and scrolls there, whole; the table keeps every port's row in view.
    void longStatusKeepsEveryRowInView()
    {
        Fixture x;
        QVERIFY(QTest::qWaitForWindowExposed(x.window));
        auto* table = x.window->findChild<QTableView*>(QStringLiteral("tblPorts"));
        QVERIFY(table);
        x.Click("cmdReadAll");
        for (int port = 0; port < PortCount; ++port)
            x.Choose(SettingId::Parity, port, QStringLiteral("EVEN"));
        x.Choose(SettingId::StopBits, 0, QStringLiteral("2.0"));
        x.Choose(SettingId::ByteLength, 1, QStringLiteral("7b"));
        x.Type(SettingId::OverflowTime, 2, QStringLiteral("9"));
        x.Choose(SettingId::WorkMode, 0, QStringLiteral("边收边发"));
        x.Type(SettingId::SlaveTimeout, 0, QStringLiteral("25"));
        x.sw.writesBeforeUnplug = 1;
        x.Click("cmdWrite");
        QCoreApplication::processEvents();
        const QString status = x.window->StatusText();
        QVERIFY2(status.count(QLatin1Char('\n')) >= 4 && status.contains(QStringLiteral("再次点击")), qPrintable(status));
        QCOMPARE(status, x.LastMessage());
        const QRect shown = table->viewport()->rect();
        for (int row = 0; row < PortCount; ++row) {
            const QRect cell = table->visualRect(table->model()->index(row, 0));
            QVERIFY2(shown.contains(cell), qPrintable(QStringLiteral("row %1 at %2..%3 of a viewport %4 high")
                                                          .arg(row).arg(cell.top()).arg(cell.bottom()).arg(shown.height())));
        }
        const QWidget* area = x.window->findChild<QWidget*>(QStringLiteral("scrStatus"));
        QVERIFY(area);
        QVERIFY(area->height() <= 5 * area->fontMetrics().lineSpacing());
    }

    // Closing the main window while the window works stops the work at its next wait; the main window
    // closes (and closes the port) once it has the port back. No message box stands in the way.
    void closingTheMainWindowStopsTheWork()
    {
        Fixture x;
        x.sw.silent = true; // a long wait for an answer
        x.duringWork = [&x] { QVERIFY(!x.f.window->close()); };
        x.Click("cmdReadAll");
        QVERIFY(x.f.messages.empty());
        QVERIFY(x.window->StatusText().contains(QStringLiteral("已中断")));
        QCOMPARE(x.f.serial.written.size(), std::size_t(1)); // no retry after the interruption
        QTRY_VERIFY(!x.f.window->Comm());
        QVERIFY(x.f.serial.openPorts.empty());
    }

    void badProfileLeavesTheTable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("syntax") << QByteArray("{\"format\": \"kt540-profile/1\", ") << QString("第 1 行第 31 列");
        QTest::newRow("format") << QByteArray(R"({"format": "other/1"})") << QString("format");
        QTest::newRow("value") << QByteArray(R"({"format": "kt540-profile/1", "ports": {"slave": {"parity": "BLUE"}}})")
                               << QString("ports.slave.parity");
        QTest::newRow("key twice")
            << QByteArray(R"({"format": "kt540-profile/1", "switch": {"work_mode": 0, "work_mode": 1}})") << QString("work_mode");
        QTest::newRow("no file") << QByteArray() << QString("missing.json");
    }

    // A profile that cannot be read is named with the reason; the table stays as it was.
    void badProfileLeavesTheTable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Fixture x;
        x.Click("cmdReadAll");
        x.Choose(SettingId::Parity, 1, QStringLiteral("ODD"));
        const Config before = x.window->TableConfig();
        x.openPath = bytes.isEmpty() ? x.dir.filePath(QStringLiteral("missing.json")) : x.WriteFile(bytes);
        x.Click("cmdOpenProfile");
        QCOMPARE(x.f.messages.size(), std::size_t(1));
        QVERIFY2(x.LastMessage().startsWith(QStringLiteral("无法读取配置文件: ") + x.openPath), qPrintable(x.LastMessage()));
        QVERIFY2(x.LastMessage().contains(reason), qPrintable(x.LastMessage()));
        QVERIFY(x.window->TableConfig().values == before.values);
    }

    // Every reason a profile is refused for, in the window's language: the Chinese window's message has no
    // English word but in what it quotes (the path, the profile's keys and values), and the English
    // window's is kt540ctl's, word for word.
    void refusalInTheWindowsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("bytes"); // "FIFO", "FOLDER" or "MISSING": no file of these bytes
        QTest::addColumn<QStringList>("quoted"); // what the message quotes from the profile
        const struct
        {
            const char* name;
            QByteArray bytes;
            QStringList quoted;
        } cases[] = {
            {"larger than 64 KiB", QByteArray(64 * 1024 + 1, ' '), {}},
            {"a key given twice", R"({"format": "kt540-profile/1", "switch": {"work_mode": 0, "work_mode": 1}})", {"switch.work_mode"}},
            {"a FIFO", "FIFO", {}},
            {"a folder", "FOLDER", {}},
            {"no such file", "MISSING", {}},
            {"UTF-16", QByteArray("\xFF\xFE{\0}\0", 6), {}},
            {"a NUL byte", QByteArray("{\"format\": \0}", 13), {}},
            {"bytes after the document", R"({"format": "kt540-profile/1"} x)", {}},
            {"a syntax error", "{\"format\": \"kt540-profile/1\", ", {}},
            {"a number too large", R"({"format": "kt540-profile/1", "switch": {"slave_timeout": 1e999999}})", {"1e999999"}},
            {"a value that is no word", R"({"format": "kt540-profile/1", "ports": {"slave": {"parity": "BLUE"}}})",
             {"ports.slave.parity", "BLUE", "NONE, ODD, EVEN"}},
            {"a number out of range", R"({"format": "kt540-profile/1", "ports": {"master1": {"overflow_time": 70000}}})",
             {"ports.master1.overflow_time"}},
            {"a number beyond 32 bits", R"({"format": "kt540-profile/1", "switch": {"slave_timeout": 18446744073709551615}})",
             {"switch.slave_timeout"}},
            {"a fraction", R"({"format": "kt540-profile/1", "switch": {"slave_timeout": 1.5}})", {"switch.slave_timeout"}},
            {"a text for a number", R"({"format": "kt540-profile/1", "ports": {"slave": {"baud": "fast"}}})", {"ports.slave.baud"}},
            {"no object", R"({"format": "kt540-profile/1", "ports": []})", {"ports"}},
            {"an unknown key", R"({"format": "kt540-profile/1", "colour": 1})", {"colour"}},
            {"an unknown port", R"({"format": "kt540-profile/1", "ports": {"master9": {}}})", {"ports.master9", "slave, master1 ... master5"}},
            {"no format", R"({"ports": {}})", {"format", "kt540-profile/1"}},
            {"another format", R"({"format": "other/1"})", {"format", "\"other/1\"", "kt540-profile/1"}},
        };
        for (const char* language : {"zh", "en"})
            for (const auto& c : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(language, c.name))) << language << c.bytes << c.quoted;
    }
    void refusalInTheWindowsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, quoted);
        const Languages::Language* chosen = Languages::Find(language.toStdString());
        QVERIFY(chosen && Translations::InstallProgramTranslation(*chosen));
        const auto back = qScopeGuard([] { Translations::InstallProgramTranslation(Languages::Source()); });
        Fixture x;
        if (bytes == "FIFO") {
            x.openPath = x.dir.filePath(QStringLiteral("fifo.json"));
            QVERIFY(::mkfifo(QFile::encodeName(x.openPath).constData(), 0600) == 0);
        } else if (bytes == "FOLDER" || bytes == "MISSING") {
            x.openPath = x.dir.filePath(QStringLiteral("profile.json"));
            QVERIFY(bytes == "MISSING" || QDir(x.dir.path()).mkdir(QStringLiteral("profile.json")));
        } else {
            x.openPath = x.WriteFile(bytes);
        }
        x.Click("cmdOpenProfile");
        QCOMPARE(x.f.messages.size(), std::size_t(1));
        const QStringList lines = x.LastMessage().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains(x.openPath), qPrintable(lines[0]));
        const QString reason = lines[1];
        if (language == QLatin1String("zh")) {
            QString words = reason;
            words.remove(x.openPath);
            for (const QString& text : quoted)
                words.remove(text);
            // Names, not words: the formats JSON and UTF-8, the unit KiB.
            words.remove(QRegularExpression(QStringLiteral("JSON|UTF-(8|16)|KiB")));
            QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(reason));
            return;
        }
        // kt540ctl reads the profile before it opens the port, and says why it cannot use it.
        const CtlProcess::Result ctl = CtlProcess::Run({"-p", x.dir.filePath(QStringLiteral("no-port")), "diff", x.openPath});
        QCOMPARE(ctl.code, 2);
        const QString said = ctl.err.split(QLatin1Char('\n')).first();
        const QString nothingSent = QStringLiteral("; nothing was sent");
        QVERIFY2(said == QStringLiteral("kt540ctl: ") + reason + nothingSent
                     || said == QStringLiteral("kt540ctl: %1: %2").arg(x.openPath, reason) + nothingSent,
                 qPrintable(QStringLiteral("window: %1\nkt540ctl: %2").arg(reason, said)));
    }

    // Save writes the table as a profile; open loads one (the keys it gives) and marks each cell that
    // differs from the switch.
    void profileSavedAndOpenedAgain()
    {
        Fixture x;
        x.Click("cmdReadAll");
        x.Choose(SettingId::Baud, 5, QStringLiteral("19200"));
        x.savePath = x.dir.filePath(QStringLiteral("saved.json"));
        x.Click("cmdSaveProfile");
        QVERIFY(x.f.messages.empty());
        QFile saved(x.savePath);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const std::string text = saved.readAll().toStdString();
        QCOMPARE(text, Profiles::WriteProfile(x.window->TableConfig()));
        QVERIFY(QString::fromStdString(text).contains(QStringLiteral("\"work_mode\": \"收完再发\"")));

        x.Click("cmdReadAll"); // the table is the switch's again
        QVERIFY(!x.window->CellDiffers(SettingId::Baud, 5));
        x.openPath = x.savePath;
        x.Click("cmdOpenProfile");
        QVERIFY(x.f.messages.empty());
        QCOMPARE(x.Cell(SettingId::Baud, 5), QStringLiteral("19200"));
        QVERIFY(x.window->CellDiffers(SettingId::Baud, 5));
        int marked = 0;
        for (const Setting& setting : Settings())
            for (int port = 0; port < PortsOf(setting); ++port)
                marked += (setting.perPort ? x.window->PortCells()->Cell(setting.id, port).data(PortTableModel::DiffersRole)
                                           : x.window->Editor(setting.id)->property("differs"))
                                  .toBool();
        QCOMPARE(marked, 1);
        QVERIFY(x.window->StatusText().contains(QStringLiteral("1 项与交换机不同")));
    }

    // Every cell holds its value, for the view and for a screen reader: the accessibility tree names each
    // cell by its value. A cell that differs from the switch is marked by more than colour (bold, a
    // corner marker) and its tool tip and description say both values; no editor exists while none is used.
    void cellsHoldTheirValues()
    {
        Fixture x;
        x.sw.regs[0x16] = 2; // 主口2: EVEN
        x.Click("cmdReadAll");
        x.openPath = x.WriteFile(R"({"format": "kt540-profile/1", "ports": {"master2": {"baud": 19200}}})");
        x.Click("cmdOpenProfile");
        const PortTableModel* cells = x.window->PortCells();
        const QModelIndex baud = cells->Cell(SettingId::Baud, 2);
        QCOMPARE(baud.data().toString(), QStringLiteral("19200"));
        QCOMPARE(baud.data(PortTableModel::ValueRole).toULongLong(), 19200ULL);
        QVERIFY(baud.data(PortTableModel::DiffersRole).toBool());
        QCOMPARE(baud.data(Qt::ToolTipRole).toString(), QStringLiteral("交换机 9600, 配置 19200"));
        QCOMPARE(baud.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("交换机 9600, 配置 19200"));
        QVERIFY(baud.data(Qt::FontRole).value<QFont>().bold());
        const QModelIndex same = cells->Cell(SettingId::Baud, 1);
        QVERIFY(!same.data(PortTableModel::DiffersRole).toBool());
        QVERIFY(!same.data(Qt::FontRole).isValid() && !same.data(Qt::BackgroundRole).isValid());
        QCOMPARE(cells->Cell(SettingId::OverflowTime, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("0 到 65535"));

        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(x.window->PortTable());
        QVERIFY(table && table->tableInterface());
        QAccessibleTableInterface* grid = table->tableInterface();
        QCOMPARE(grid->rowCount(), PortCount);
        QCOMPARE(grid->columnCount(), cells->columnCount());
        QStringList names;
        for (int row = 0; row < grid->rowCount(); ++row)
            for (int column = 0; column < grid->columnCount(); ++column)
                names << grid->cellAt(row, column)->text(QAccessible::Name);
        QCOMPARE(names.mid(2 * cells->columnCount(), cells->columnCount()),
                 QStringList({QStringLiteral("19200"), QStringLiteral("1.0"), QStringLiteral("EVEN"), QStringLiteral("8b"),
                              QStringLiteral("4")}));
        QVERIFY(!names.contains(QString()));
        QAccessibleInterface* marked = grid->cellAt(2, cells->Cell(SettingId::Baud, 2).column());
        QCOMPARE(marked->text(QAccessible::Description), QStringLiteral("交换机 9600, 配置 19200"));
        QCOMPARE(grid->columnDescription(cells->Cell(SettingId::Parity, 0).column()), QStringLiteral("校验"));

        QVERIFY(x.window->PortTable()->findChildren<QComboBox*>().isEmpty());
        QVERIFY(x.window->PortTable()->findChildren<QLineEdit*>().isEmpty());
    }

    // The keyboard: arrows move, F2 and Enter open the cell's editor, Esc leaves the value, Enter hands
    // a choice in, typing starts a number cell's entry; the editor is gone when the edit ends.
    void keyboardEditsOneCellAtATime()
    {
        Fixture x;
        x.Click("cmdReadAll");
        QVERIFY(QTest::qWaitForWindowExposed(x.window));
        PortTableView* view = x.window->PortTable();
        view->setFocus();
        view->setCurrentIndex(x.window->PortCells()->Cell(SettingId::Baud, 0));
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex(), x.window->PortCells()->Cell(SettingId::StopBits, 1));

        QTest::keyClick(view, Qt::Key_F2);
        auto* list = qobject_cast<QComboBox*>(view->indexWidget(view->currentIndex()));
        QVERIFY(list);
        list->setCurrentIndex(list->findText(QStringLiteral("2.0")));
        QTest::keyClick(list, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor goes
        QCOMPARE(x.Cell(SettingId::StopBits, 1), QStringLiteral("1.0"));
        QVERIFY(!view->indexWidget(view->currentIndex()));

        QTest::keyClick(view, Qt::Key_Return);
        list = qobject_cast<QComboBox*>(view->indexWidget(view->currentIndex()));
        QVERIFY(list);
        QCOMPARE(view->findChildren<QComboBox*>().size(), 1);
        list->setCurrentIndex(list->findText(QStringLiteral("2.0")));
        QTest::keyClick(list, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(x.Cell(SettingId::StopBits, 1), QStringLiteral("2.0"));
        QVERIFY(x.window->CellDiffers(SettingId::StopBits, 1));
        QVERIFY(view->findChildren<QComboBox*>().isEmpty());

        view->setCurrentIndex(x.window->PortCells()->Cell(SettingId::OverflowTime, 3));
        QTest::keyClicks(view, QStringLiteral("7"));
        auto* box = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("7"));
        QTest::keyClick(box, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(x.Cell(SettingId::OverflowTime, 3), QStringLiteral("7"));
        QVERIFY(x.f.messages.empty());
    }

    // Ctrl+C copies the selected cells as tab-separated lines, as a spreadsheet pastes them.
    void copiesTheSelectionAsTabSeparatedText()
    {
        Fixture x;
        x.sw.regs[0x16] = 2; // 主口2: EVEN
        x.Click("cmdReadAll");
        PortTableView* view = x.window->PortTable();
        const PortTableModel* cells = x.window->PortCells();
        view->selectionModel()->select(QItemSelection(cells->Cell(SettingId::Parity, 1), cells->Cell(SettingId::ByteLength, 2)),
                                       QItemSelectionModel::ClearAndSelect);
        view->setFocus();
        QTest::keySequence(view, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("NONE\t8b\nEVEN\t8b\n"));
        // A selection with a gap keeps its columns: the missing cell is an empty field.
        view->selectionModel()->select(cells->Cell(SettingId::Baud, 0), QItemSelectionModel::ClearAndSelect);
        view->selectionModel()->select(cells->Cell(SettingId::StopBits, 1), QItemSelectionModel::Select);
        QCOMPARE(view->SelectionText(), QStringLiteral("9600\t\n\t1.0\n"));
    }

    // A profile may hold what the switch holds but may not be sent (57600): it shows, and a write that
    // would send it sends nothing.
    void unwritableValueFromAProfileIsNotSent()
    {
        Fixture x;
        x.Click("cmdReadAll");
        x.openPath = x.WriteFile(R"({"format": "kt540-profile/1", "ports": {"master4": {"baud": 57600}}})");
        x.Click("cmdOpenProfile");
        QCOMPARE(x.Cell(SettingId::Baud, 4), QStringLiteral("57600"));
        x.f.serial.ClearLog();
        x.answer = true; // the line check's error asks first
        x.Click("cmdWrite");
        QCOMPARE(x.questions.size(), std::size_t(1));
        QVERIFY2(x.questions[0].text.contains(QStringLiteral("错误: 主口4 波特率 57600: 交换机不能设为此值")), qPrintable(x.questions[0].text));
        QCOMPARE(x.f.serial.written.size(), std::size_t(1)); // the read that compares, no write
        QVERIFY2(x.LastMessage().contains(QStringLiteral("主口4 波特率: 57600 不能写入交换机")), qPrintable(x.LastMessage()));
    }

    void numberEntry_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        const int overflow = static_cast<int>(SettingId::OverflowTime);
        const int timeout = static_cast<int>(SettingId::SlaveTimeout);
        QTest::newRow("half to even") << overflow << "2.5" << "2" << "";
        QTest::newRow("sign and fraction") << timeout << "-3.7" << "-4" << "";
        QTest::newRow("too large") << overflow << "70000" << "4" << "请输入 0 到 65535 之间的数值\r\n";
        QTest::newRow("below a signed word") << timeout << "-40000" << "-7" << "请输入 -32768 到 32767 之间的数值\r\n";
        QTest::newRow("no number") << overflow << "3a" << "4" << "请输入 0 到 65535 之间的数值\r\n";
        QTest::newRow("emptied") << timeout << "" << "-7" << "请先输入参数\r\n";
    }

    // A cell takes a number as the main window's text boxes do, with the main window's messages; a
    // refused text leaves the cell's value.
    void numberEntry()
    {
        QFETCH(int, setting);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        Fixture x;
        x.Click("cmdReadAll");
        const auto id = static_cast<SettingId>(setting);
        x.Type(id, 0, typed);
        QCOMPARE(x.Cell(id, 0), shown);
        QCOMPARE(x.LastMessage(), message);
        QCOMPARE(x.window->CellDiffers(id, 0), message.isEmpty());
    }

    // With the port closed the window says so and sends nothing; a table with nothing in it is not
    // written or saved.
    void portClosedOrTableEmpty()
    {
        WindowFixture f;
        FakeSwitch sw;
        f.serial.respond = [&sw](const Bytes& frame) { return sw.Answer(frame); };
        frmWholeSwitch* window = f.window->ShowWholeSwitch();
        click(*window, QStringLiteral("cmdReadAll"));
        QCOMPARE(f.messages.size(), std::size_t(1));
        QCOMPARE(f.messages.back().text, QStringLiteral("串口未打开: 请先在主窗口选择并打开串口"));
        click(*window, QStringLiteral("cmdWrite"));
        click(*window, QStringLiteral("cmdSaveProfile"));
        QCOMPARE(f.messages.size(), std::size_t(3));
        QCOMPARE(f.messages.back().text, QStringLiteral("表中没有数值: 请先全部读取或打开配置文件"));
        QVERIFY(f.serial.written.empty());
    }

    // The entry is on the monitor's context menu and on the window's own, with its shortcut; it opens
    // one window, shown again on each use.
    void openedFromTheMenusAndF9()
    {
        WindowFixture f;
        QAction* action = f.window->WholeSwitchAction();
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("整机配置…"));
        QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F9));
        QVERIFY(f.window->actions().contains(action));
        const std::unique_ptr<QMenu> menu = f.child<MonitorBox>("txtMonitor")->createContextMenu(QPoint());
        QVERIFY(menu->actions().contains(action));
        f.window->show();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QTest::keyClick(f.child<MonitorBox>("txtMonitor"), Qt::Key_F9);
        const auto windows = QApplication::topLevelWidgets();
        const auto found = std::find_if(windows.begin(), windows.end(),
                                        [](QWidget* w) { return qobject_cast<frmWholeSwitch*>(w) && w->isVisible(); });
        QVERIFY(found != windows.end());
        QCOMPARE((*found)->windowTitle(), QStringLiteral("整机配置"));
        (*found)->close();
        action->trigger();
        QCOMPARE(f.window->ShowWholeSwitch(), *found);
        QVERIFY((*found)->isVisible());
    }

    // The line check of what the table shows: every finding marks the cell it names (the worst level, an
    // icon before the value), its tool tip and accessible description say why with the figures, after the
    // difference from the switch where there is one; a cell without a finding carries no mark.
    void findingsMarkTheirCells()
    {
        Fixture x;
        x.Click("cmdReadAll");
        x.Choose(SettingId::Baud, 2, QStringLiteral("115200"));
        x.Choose(SettingId::Parity, 2, QStringLiteral("EVEN"));
        x.Choose(SettingId::ByteLength, 1, QStringLiteral("6b"));
        x.Type(SettingId::OverflowTime, 3, QStringLiteral("3"));
        const PortTableModel* cells = x.window->PortCells();

        const QModelIndex cut = cells->Cell(SettingId::OverflowTime, 2);
        QCOMPARE(cut.data(PortTableModel::FindingRole).toInt(), int(LineCheck::Level::Warning));
        QVERIFY(!cut.data(Qt::DecorationRole).value<QIcon>().isNull());
        const QString cutWords = QStringLiteral("警告: 有数据溢出时间 4 字节 = 0.382 ms, 短于 t1.5 0.75 ms: 帧内有 Modbus 允许的停顿时, 帧会被切断");
        QCOMPARE(cut.data(Qt::ToolTipRole).toString(), cutWords);
        QCOMPARE(cut.data(Qt::AccessibleDescriptionRole).toString(), cutWords);
        QVERIFY(!cut.data(PortTableModel::DiffersRole).toBool());

        // A cell that differs and has a finding says both; the marks are unlike (corner, colour) and
        // (icon), so each is seen alone.
        const QModelIndex sixBits = cells->Cell(SettingId::ByteLength, 1);
        QCOMPARE(sixBits.data(PortTableModel::FindingRole).toInt(), int(LineCheck::Level::Error));
        QVERIFY(sixBits.data(PortTableModel::DiffersRole).toBool());
        QCOMPARE(sixBits.data(Qt::ToolTipRole).toString(),
                 QStringLiteral("交换机 8b, 配置 6b\n错误: 字节长度 6b: 没有 Modbus 模式使用 6 个数据位"));
        const QModelIndex changedRate = cells->Cell(SettingId::Baud, 2);
        QVERIFY(changedRate.data(PortTableModel::DiffersRole).toBool());
        QVERIFY(!changedRate.data(PortTableModel::FindingRole).isValid());
        QVERIFY(!changedRate.data(Qt::DecorationRole).isValid());
        QCOMPARE(changedRate.data(Qt::ToolTipRole).toString(), QStringLiteral("交换机 9600, 配置 115200"));
        // 3 byte times at 9600 8N1: 3.125 ms, under t3.5 (3.646 ms), over t1.5: a note.
        const QModelIndex shortGap = cells->Cell(SettingId::OverflowTime, 3);
        QCOMPARE(shortGap.data(PortTableModel::FindingRole).toInt(), int(LineCheck::Level::Note));
        QVERIFY2(shortGap.data(Qt::ToolTipRole).toString().endsWith(
                     QStringLiteral("提示: 有数据溢出时间 3 字节 = 3.125 ms, 短于 t3.5 3.646 ms (Modbus 的帧间隔)")),
                 qPrintable(shortGap.data(Qt::ToolTipRole).toString()));

        // Every finding about a port's setting marks its cell at least at its level; no other cell is marked.
        std::set<std::pair<int, int>> named;
        for (const LineCheck::Finding& finding : x.window->LineCheckResult().findings) {
            if (!finding.setting || !SettingOf(*finding.setting).perPort)
                continue;
            const QModelIndex cell = cells->Cell(*finding.setting, finding.port);
            named.insert({cell.row(), cell.column()});
            QVERIFY(cell.data(PortTableModel::FindingRole).toInt() >= int(finding.level));
        }
        for (int row = 0; row < cells->rowCount(); ++row)
            for (int column = 0; column < cells->columnCount(); ++column)
                QCOMPARE(cells->index(row, column).data(PortTableModel::FindingRole).isValid(), named.count({row, column}) == 1);

        // A screen reader hears the reason.
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(x.window->PortTable());
        QCOMPARE(table->tableInterface()->cellAt(2, cut.column())->text(QAccessible::Description), cutWords);
    }

    // A switch-wide setting the check finds fault with: the number entry carries the mark at its end and
    // says why; a value without fault takes the mark away.
    void switchWideFindingMarksItsEditor()
    {
        Fixture x;
        x.Click("cmdReadAll"); // the slave time-out: -7
        auto* entry = qobject_cast<QLineEdit*>(x.window->Editor(SettingId::SlaveTimeout));
        QVERIFY(entry);
        QCOMPARE(entry->property("finding").toInt(), int(LineCheck::Level::Warning));
        QVERIFY2(entry->toolTip().contains(QStringLiteral("-7: 时间不能为负")), qPrintable(entry->toolTip()));
        QCOMPARE(entry->accessibleDescription(), entry->toolTip());
        const auto marks = [entry] {
            int shown = 0;
            for (const QAction* action : entry->actions())
                shown += action->isVisible() && !action->icon().isNull() ? 1 : 0;
            return shown;
        };
        QCOMPARE(marks(), 1);
        x.Type(SettingId::SlaveTimeout, 0, QStringLiteral("0"));
        QCOMPARE(entry->property("finding").toInt(), int(LineCheck::Level::Note));
        x.Type(SettingId::SlaveTimeout, 0, QStringLiteral("25"));
        QVERIFY(!entry->property("finding").isValid());
        QCOMPARE(marks(), 0);
        QCOMPARE(entry->toolTip(), QStringLiteral("交换机 -7, 配置 25"));
    }

    void writeWithAnErrorAsksFirst_data()
    {
        QTest::addColumn<QString>("byteLength");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("written");
        QTest::newRow("an error, no") << "6b" << false << true << false;
        QTest::newRow("an error, yes") << "6b" << true << true << true;
        QTest::newRow("a warning only") << "7b" << false << false << true;
    }
    // A table with an error asks before anything is sent, naming the errors; No sends nothing at all.
    // A warning does not ask.
    void writeWithAnErrorAsksFirst()
    {
        QFETCH(QString, byteLength);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, written);
        Fixture x;
        x.Click("cmdReadAll");
        x.Choose(SettingId::ByteLength, 1, byteLength);
        x.answer = answer;
        x.f.serial.ClearLog();
        x.Click("cmdWrite");
        QCOMPARE(x.questions.size(), std::size_t(asked ? 1 : 0));
        if (asked)
            QCOMPARE(x.questions[0].text, QStringLiteral("表中的配置有 1 个错误:\n错误: 主口1 字节长度 6b: 没有 Modbus 模式使用 6 个数据位\n\n仍要写入交换机吗?"));
        QCOMPARE(x.f.serial.written.size(), written ? std::size_t(3) : std::size_t(0)); // read, write, read back
        QCOMPARE(x.sw.regs[RegisterOf(SettingOf(SettingId::ByteLength), 1)] != 0, written);
        if (!written)
            QCOMPARE(x.window->StatusText(), QStringLiteral("未写入: 表中的配置有错误"));
        QVERIFY(x.f.messages.empty());
    }

    // The dialog shows each port's figures and each master's budget for what the table shows, follows the
    // table, and holds a typed masters' time-out against the worst case: the findings show in the dialog
    // and on the masters' rows of the window's table. A text that is no time is refused beside the entry.
    void lineTimingDialog()
    {
        Fixture x;
        x.Click("cmdReadAll");
        x.Choose(SettingId::Baud, 2, QStringLiteral("115200"));
        x.Choose(SettingId::Parity, 2, QStringLiteral("EVEN"));
        x.Click("cmdLineTiming");
        auto* dialog = x.window->findChild<LineTimingDialog*>(QStringLiteral("dlgLineTiming"));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("线路时间"));
        const auto row = [dialog](int port) {
            QStringList texts;
            for (int column = 0; column < LineTimingDialog::PortColumnCount; ++column)
                texts << dialog->PortTable()->item(port, column)->text();
            return texts;
        };
        QCOMPARE(row(0), QStringList({"9600", "10", "1.042 ms", "1.563 ms", "3.646 ms", "4 字节", "4.167 ms"}));
        QCOMPARE(row(2), QStringList({"115200", "11", "0.0955 ms", "0.75 ms", "1.75 ms", "4 字节", "0.382 ms"}));
        QTableWidgetItem* silence = dialog->PortTable()->item(2, LineTimingDialog::SilenceColumn);
        QVERIFY(!silence->icon().isNull());
        QVERIFY(silence->toolTip().contains(QStringLiteral("短于 t1.5 0.75 ms")));
        QVERIFY(dialog->PortTable()->item(2, LineTimingDialog::T15Column)->toolTip().contains(QStringLiteral("固定值")));
        QVERIFY(dialog->PortTable()->item(0, LineTimingDialog::SilenceColumn)->icon().isNull());
        const LineCheck::Check& check = dialog->Result();
        for (int i = 0; i < LineCheck::MasterCount; ++i) {
            QCOMPARE(dialog->BudgetTable()->item(i, LineTimingDialog::AloneColumn)->text(), LineWords::Ms(*check.budget.masters[i].aloneMs));
            QCOMPARE(dialog->BudgetTable()->item(i, LineTimingDialog::AllFiveColumn)->text(), LineWords::Ms(*check.budget.masters[i].allFiveMs));
        }
        QVERIFY2(dialog->BudgetText().contains(QStringLiteral("收完再发")), qPrintable(dialog->BudgetText()));
        QVERIFY(dialog->BudgetText().contains(QStringLiteral("从机无数据溢出时间未计入")));
        QCOMPARE(dialog->FindingList()->count(), static_cast<int>(check.findings.size()));

        // The dialog follows the table.
        x.Choose(SettingId::Parity, 3, QStringLiteral("ODD"));
        QCOMPARE(row(3).at(LineTimingDialog::BitsColumn), QStringLiteral("11"));

        dialog->TimeoutEntry()->setText(QStringLiteral("abc"));
        emit dialog->TimeoutEntry()->editingFinished();
        QCOMPARE(dialog->TimeoutRefusal(), QStringLiteral("请输入 1 到 600000 之间的数值"));
        QVERIFY(!dialog->Options().mastersTimeoutMs);

        const double worst = *dialog->Result().budget.worstMs;
        dialog->TimeoutEntry()->setText(QString::number(worst - 1, 'f', 0));
        emit dialog->TimeoutEntry()->editingFinished();
        QVERIFY(dialog->TimeoutRefusal().isEmpty());
        int over = 0;
        for (int i = 0; i < dialog->FindingList()->count(); ++i)
            over += dialog->FindingList()->item(i)->text().contains(QStringLiteral("超过主站响应超时")) ? 1 : 0;
        QVERIFY(over >= 1);
        // The master served last in the worst case: its row of the window's table is marked and says why.
        int marked = 0;
        for (int port = 1; port < PortCount; ++port) {
            const QVariant tip = x.window->PortCells()->headerData(port, Qt::Vertical, Qt::ToolTipRole);
            if (!tip.isValid())
                continue;
            ++marked;
            QVERIFY(tip.toString().startsWith(QStringLiteral("警告: 主口%1 最坏情况 (五个主站同时请求)").arg(port)));
            QVERIFY(!x.window->PortCells()->headerData(port, Qt::Vertical, Qt::DecorationRole).value<QIcon>().isNull());
        }
        QCOMPARE(marked, over);
        dialog->TimeoutEntry()->clear();
        emit dialog->TimeoutEntry()->editingFinished();
        QVERIFY(!x.window->PortCells()->headerData(1, Qt::Vertical, Qt::ToolTipRole).isValid());
    }

    // The wait for power-up sends the main window's 进入设置 frame, each try waiting briefly for its
    // acknowledgement, while a progress dialog asks the operator to power the switch up; once the switch
    // answers, the whole switch is read. The monitor has the first try, how many followed and the
    // acknowledgement.
    void waitForPowerUpThenRead()
    {
        Fixture x;
        x.sw.silent = true; // powered off
        std::uint32_t waited = 0;
        bool asked = false;
        x.window->SetPause([&](std::uint32_t ms) {
            x.f.clock.Elapse(ms);
            waited += ms;
            const auto* dialog = x.window->findChild<QProgressDialog*>(QStringLiteral("dlgPowerUp"));
            asked |= dialog && dialog->isVisible() && dialog->labelText().contains(QStringLiteral("请给交换机上电"));
            if (waited >= 1000)
                x.sw.silent = false; // powered up
        });
        x.Click("cmdWaitPowerUp");
        QVERIFY(asked);
        const Bytes enterSetup = WithCrc({0x00, 0x06, 0x00, 0x00, 0x00, 0x01});
        const auto& written = x.f.serial.written;
        std::size_t tries = 0;
        while (tries < written.size() && written[tries] == enterSetup)
            ++tries;
        QVERIFY2(tries >= 6, qPrintable(QString::number(tries)));
        QCOMPARE(written.size(), tries + 1);
        QCOMPARE(written.back(), WithCrc(ReadWholeSwitch));
        const QString monitor = x.f.window->MonitorText();
        QCOMPARE(monitor.count(QStringLiteral("发送: \r\n") + Hex(enterSetup)), 1);
        const QString followed = QStringLiteral("进入设置: 第一次之后又发送了 %1 次").arg(tries - 1);
        QVERIFY2(monitor.contains(followed + QStringLiteral(", 交换机应答:\r\n接收: \r\n") + Hex(enterSetup)), qPrintable(monitor));
        QCOMPARE(x.window->StatusText(), followed + QStringLiteral(", 交换机已应答, 已进入设置模式\n已读取整机配置"));
        QCOMPARE(x.Cell(SettingId::SlaveTimeout, 0), QStringLiteral("-7"));
        QVERIFY(x.f.messages.empty());
        QVERIFY(!x.window->findChild<QProgressDialog*>(QStringLiteral("dlgPowerUp")));
        QVERIFY(x.f.window->isEnabled());
        QVERIFY(x.f.window->PollTimer()->isActive());
    }

    // A switch that never answers: the wait ends after a minute and says so; nothing is read.
    void waitForPowerUpEndsAfterAMinute()
    {
        Fixture x;
        x.sw.silent = true;
        const std::uint32_t start = x.f.clock.now;
        x.Click("cmdWaitPowerUp");
        const std::uint32_t took = x.f.clock.now - start;
        QVERIFY2(took >= Profiles::PowerUpWaitLimitMs && took < Profiles::PowerUpWaitLimitMs + 1000, qPrintable(QString::number(took)));
        const Bytes enterSetup = WithCrc({0x00, 0x06, 0x00, 0x00, 0x00, 0x01});
        QVERIFY(std::all_of(x.f.serial.written.begin(), x.f.serial.written.end(), [&](const Bytes& b) { return b == enterSetup; }));
        const QString said = QStringLiteral("进入设置: 第一次之后又发送了 %1 次, 60 秒内没有应答: 交换机是否已接好并已重新上电?")
                                 .arg(x.f.serial.written.size() - 1);
        QCOMPARE(x.LastMessage(), said);
        QCOMPARE(x.window->StatusText(), said);
        QVERIFY(x.f.window->MonitorText().endsWith(said + QStringLiteral("\r\n")));
    }

    // Closing the main window during the wait stops it at its next try, with no message; the main window
    // closes once it has its port back.
    void closingTheMainWindowStopsTheWait()
    {
        Fixture x;
        x.sw.silent = true;
        x.duringWork = [&x] { QVERIFY(!x.f.window->close()); };
        x.Click("cmdWaitPowerUp");
        QVERIFY(x.f.messages.empty());
        QVERIFY2(x.window->StatusText().endsWith(QStringLiteral(", 已中断")), qPrintable(x.window->StatusText()));
        QCOMPARE(x.f.serial.written.size(), std::size_t(1));
        QTRY_VERIFY(!x.f.window->Comm());
    }

    // Cancelled in its dialog, the wait sends no more and reads nothing; the window works again after it.
    void cancelledWaitForPowerUp()
    {
        Fixture x;
        x.sw.silent = true;
        std::uint32_t waited = 0;
        x.window->SetPause([&](std::uint32_t ms) {
            x.f.clock.Elapse(ms);
            waited += ms;
            auto* dialog = x.window->findChild<QProgressDialog*>(QStringLiteral("dlgPowerUp"));
            if (waited >= 600 && dialog && dialog->isVisible())
                dialog->findChild<QPushButton*>()->click();
        });
        x.Click("cmdWaitPowerUp");
        const std::size_t sent = x.f.serial.written.size();
        QVERIFY2(sent >= 3 && sent <= 6, qPrintable(QString::number(sent)));
        QCOMPARE(x.window->StatusText(), QStringLiteral("进入设置: 第一次之后又发送了 %1 次, 已取消").arg(sent - 1));
        QVERIFY(x.f.messages.empty());
        x.sw.silent = false;
        x.f.serial.ClearLog();
        x.Click("cmdReadAll");
        QCOMPARE(x.window->StatusText(), QStringLiteral("已读取整机配置"));
        QCOMPARE(x.f.serial.written.size(), std::size_t(1));
    }
};

QTEST_MAIN(TestWholeSwitch)
#include "tst_wholeswitch.moc"
