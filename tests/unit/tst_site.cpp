// A site's inventory as kt540ctl reads it, the names it is limited to, the key that says which switches
// share a line, and the scheduler that runs them side by side.

#include "fakeserial.h"

#include <site/inventory.h>
#include <site/scheduler.h>
#include <ctl/site.h>
#include <profiles/profile.h>
#include <protocol/framecodec.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Ctl;
using namespace Site;

namespace {

QStringList Names(const std::vector<InventoryEntry>& entries)
{
    QStringList names;
    for (const InventoryEntry& entry : entries)
        names << QString::fromStdString(entry.name);
    return names;
}

// A switch behind a fake line as it comes from the factory: every port at 9600 bit/s, overflow time 4,
// slave time-out -7, store-and-forward; reads of function 03 are answered, nothing else.
std::vector<std::uint8_t> FactorySwitch(const std::vector<std::uint8_t>& frame)
{
    std::array<std::uint16_t, Device::RegisterCount> regs{};
    for (int port = 0; port < Device::PortCount; ++port) {
        regs[0x3D + 2 * port] = 9600;
        regs[0x28 + port] = 4;
    }
    regs[0x32] = 0xFFF9;
    regs[0x33] = 1;
    const std::size_t start = frame.size() == 8 ? static_cast<std::size_t>(frame[2] << 8 | frame[3]) : 0;
    const std::size_t count = frame.size() == 8 ? static_cast<std::size_t>(frame[4] << 8 | frame[5]) : 0;
    if (frame.size() != 8 || frame[1] != 0x03 || start + count > regs.size())
        return {};
    std::vector<std::uint8_t> reply{frame[0], 0x03, static_cast<std::uint8_t>(2 * count)};
    for (std::size_t r = start; r < start + count; ++r) {
        reply.push_back(static_cast<std::uint8_t>(regs[r] >> 8));
        reply.push_back(static_cast<std::uint8_t>(regs[r] & 0xFF));
    }
    Module1::AppendCRC(reply);
    return reply;
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A whole site run in this process, each switch on a fake line of its own, on threads of the scheduler:
// the threads reach the same tables and services as kt540ctl's do (ThreadSanitizer watches them here).
struct FakeSite
{
    explicit FakeSite(int switches)
    {
        std::string text;
        for (int n = 1; n <= switches; ++n)
            text += "s" + std::to_string(n) + " COM" + std::to_string(n) + "\n";
        inventory = dir.filePath(QStringLiteral("site.txt"));
        QFile file(inventory);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.c_str());
    }

    int Run(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{"--inventory", inventory.toStdString(), "--timeout", "200", "--retries", "0"};
        all.insert(all.end(), args.begin(), args.end());
        const CommandLine line = ParseCommandLine(all);
        out.str({});
        err.str({});
        SiteEnvironment environment{
            SystemTicks(),
            [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
            nullptr,
            out,
            err,
            OperatorText::AsWritten,
            [](const PComm::PortAddress& port) { return PComm::PortMap{{port.number, PComm::DevicePort("/dev/fake" + std::to_string(port.number))}}; },
            [](const PComm::PortMap& map) {
                auto line = std::make_unique<FakeSerial>();
                for (const auto& entry : map)
                    line->existingPorts.insert(entry.first);
                line->respond = FactorySwitch;
                return std::unique_ptr<PComm::SerialLibrary>(std::move(line));
            }};
        return RunSite(line, environment);
    }

    QTemporaryDir dir;
    QString inventory;
    std::ostringstream out;
    std::ostringstream err;
};

} // namespace

class TestSite : public QObject
{
    Q_OBJECT

private slots:
    void readsAnInventory()
    {
        const Inventory inventory = ReadInventory("\xEF\xBB\xBF# the plant\r\n"
                                                  "\r\n"
                                                  "pump-1\trfc2217://10.1.2.3:4001\r\n"
                                                  "   pump_2   tcp://[fe80::1]:4002  address=3   # by the door\n"
                                                  "boiler.a  /dev/ttyUSB0 address=247\n"
                                                  "一号泵房 COM16\n"
                                                  "spare socket://plc-7:23 #no space needed before a comment word\n");
        QVERIFY2(inventory.error.empty(), inventory.error.c_str());
        QCOMPARE(Names(inventory.entries), QStringList({"pump-1", "pump_2", "boiler.a", "一号泵房", "spare"}));
        const auto& e = inventory.entries;
        QCOMPARE(e[0].line, 3);
        QCOMPARE(PComm::PortAddressText(e[0].port), std::string("rfc2217://10.1.2.3:4001"));
        QVERIFY(!e[0].address);
        QCOMPARE(PComm::PortAddressText(e[1].port), std::string("tcp://[fe80::1]:4002"));
        QCOMPARE(int(*e[1].address), 3);
        QCOMPARE(e[2].port.device, std::string("/dev/ttyUSB0"));
        QCOMPARE(int(*e[2].address), 247);
        QCOMPARE(e[3].port.number, 16);
        QCOMPARE(e[4].port.scheme, std::string("tcp"));
        QCOMPARE(e[4].line, 7);
    }

    // A line that cannot be read names its line and why; nothing of the inventory is taken.
    void refusesALine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("no port") << QByteArray("a COM1\nb\n") << "line 2: 'b' has no port";
        QTest::newRow("bad port") << QByteArray("a rfc2217://h\n") << "line 1: ";
        QTest::newRow("stray bracket in port") << QByteArray("a COM1\nu\ttcp://[[]:4") << "line 2: 'tcp://[[]:4': a network port is";
        QTest::newRow("name twice") << QByteArray("a COM1\n# x\na COM2\n") << "line 3: 'a' is named twice";
        QTest::newRow("path in name") << QByteArray("../../etc/x COM1\n") << "line 1: '../../etc/x' is no switch name";
        QTest::newRow("hidden name") << QByteArray(".a COM1\n") << "is no switch name";
        QTest::newRow("option as name") << QByteArray("-p COM1\n") << "is no switch name";
        QTest::newRow("control in name") << QByteArray("a\x1b[2J COM1\n") << "line 1: 'a\\x1B[2J' is no switch name";
        QTest::newRow("long name") << QByteArray(65, 'n') + " COM1\n" << "is no switch name";
        QTest::newRow("invisible in name") << QByteArray("\xef\xbb\xbf" "a COM1\np\xe2\x80\xae" "q COM2\n") << "line 2: 'pU+202Eq' is no switch name";
        QTest::newRow("not utf-8") << QByteArray("a\xff COM1\n") << "line 1: 'a\\xFF' is no UTF-8 text";
        QTest::newRow("port not utf-8") << QByteArray("a /dev/tty\xff\n") << "line 1: the device file name is no UTF-8 text";
        QTest::newRow("byte order mark as port") << QByteArray("a \xef\xbb\xbf\n") << "line 1: the device file name is no UTF-8 text";
        QTest::newRow("unknown option") << QByteArray("a COM1 baud=9600\n") << "line 1: 'baud=9600' is no option";
        QTest::newRow("stray word") << QByteArray("a COM1 COM2\n") << "'COM2' is no option";
        QTest::newRow("address range") << QByteArray("a COM1 address=248\n") << "the address is a whole number from 0 to 247";
        QTest::newRow("address text") << QByteArray("a COM1 address=x\n") << "address='x'";
        QTest::newRow("address twice") << QByteArray("a COM1 address=1 address=2\n") << "address is given twice";
        QTest::newRow("NUL") << QByteArray("a COM1\nb COM2\0\n", 15) << "line 2: a NUL byte";
    }
    void refusesALine()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const Inventory inventory = ReadInventory(text.toStdString());
        QVERIFY2(QString::fromStdString(inventory.error).contains(error), inventory.error.c_str());
        QVERIFY(inventory.entries.empty());
    }

    void limitsToNames_data()
    {
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("error");
        QTest::newRow("star") << "pump-*" << QStringList{"pump-1", "pump-2", "pump-10"} << "";
        QTest::newRow("one character") << "pump-?" << QStringList{"pump-1", "pump-2"} << "";
        QTest::newRow("list and class") << "boiler, pump-[2-9]" << QStringList{"pump-2", "boiler"} << "";
        QTest::newRow("exact") << "boiler" << QStringList{"boiler"} << "";
        QTest::newRow("whole name only") << "pump" << QStringList{} << "matches no switch";
        QTest::newRow("nothing given") << " , " << QStringList{} << "give a name or a pattern";
    }
    void limitsToNames()
    {
        QFETCH(QString, patterns);
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        const Inventory inventory = ReadInventory("pump-1 COM1\npump-2 COM2\nboiler COM3\npump-10 COM4\n");
        const Limited limited = LimitInventory(inventory.entries, patterns.toStdString());
        QCOMPARE(Names(limited.entries), names);
        QVERIFY2(QString::fromStdString(limited.error).contains(error) && limited.error.empty() == error.isEmpty(), limited.error.c_str());
    }

    // Two names of one line have one key: a number and its device file, a link to the device, tcp://
    // and rfc2217:// to the same server port, a host in other letters.
    void samePortSameKey()
    {
        QTemporaryDir dir;
        const QString device = dir.filePath("ttyX");
        QVERIFY(QFile(device).open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(device, dir.filePath("link")));
        const PComm::PortMap map = {{3, PComm::DevicePort(device.toStdString())}, {4, *PComm::ParsePortAddress("rfc2217://Plc-7:4001").address}};
        auto key = [&map](const std::string& text) { return LineKey(*PComm::ParsePortAddress(text).address, map); };
        QCOMPARE(key("COM3"), key(device.toStdString()));
        QCOMPARE(key(dir.filePath("link").toStdString()), key(device.toStdString()));
        QCOMPARE(key("COM4"), key("tcp://plc-7:4001"));
        QCOMPARE(key("socket://PLC-7:4001"), key("rfc2217://plc-7:4001"));
        QVERIFY(key("tcp://plc-7:4002") != key("tcp://plc-7:4001"));
        QVERIFY(key("COM5") != key("COM3"));
    }

    // A device server is known by the address its name resolves to: every way of writing one address, and
    // a name of it, is one port, taken in turn; another port or another address is another; a name that
    // does not resolve keys on its text.
    void oneServerNamedManyWays()
    {
        const QStringList sameServer = {"127.0.0.1", "localhost", "[::ffff:127.0.0.1]", "127.1", "2130706433", "0x7f000001"};
        const QStringList others = {"tcp://127.0.0.1:4002", "rfc2217://127.0.0.2:4001", "rfc2217://no-such-host.invalid:4001"};
        std::vector<PComm::PortAddress> ports;
        for (const QString& host : sameServer)
            ports.push_back(*PComm::ParsePortAddress(("rfc2217://" + host + ":4001").toStdString()).address);
        ports.push_back(*PComm::ParsePortAddress("tcp://127.0.0.1:4001").address);
        for (const QString& other : others)
            ports.push_back(*PComm::ParsePortAddress(other.toStdString()).address);
        const std::vector<std::string> keys = LineKeys(ports, std::vector<PComm::PortMap>(ports.size()));
        for (std::size_t i = 0; i <= static_cast<std::size_t>(sameServer.size()); ++i)
            QVERIFY2(keys[i] == keys[0], qPrintable(QString::fromStdString(keys[i] + " / " + keys[0])));
        const std::set<std::string> distinct(keys.begin() + sameServer.size(), keys.end());
        QCOMPARE(distinct.size(), std::size_t(others.size() + 1));
        QCOMPARE(keys.back(), std::string("net no-such-host.invalid 4001"));
        // One at a time, each is the same key as in the list.
        QCOMPARE(LineKey(ports[1], {}), keys[0]);
    }

    // Every job runs once; never two with one key at once; never more than allowed at once; and jobs of
    // different keys do run side by side (each waits, within a bound, until another is running too).
    void schedulesSideBySide_data()
    {
        QTest::addColumn<int>("parallel");
        QTest::addColumn<int>("mostAtOnce");
        QTest::newRow("all at once") << 0 << 3;
        QTest::newRow("two") << 2 << 2;
    }
    void schedulesSideBySide()
    {
        QFETCH(int, parallel);
        QFETCH(int, mostAtOnce);
        const std::vector<std::string> keys = {"a", "a", "b", "c", "a", "b", "c", "c", "a"};
        std::mutex mutex;
        std::condition_variable changed;
        std::map<std::string, int> activeOnKey;
        int active = 0;
        int mostActive = 0;
        int mostOnOneKey = 0;
        bool lonely = false;
        std::vector<int> runs(keys.size(), 0);
        RunScheduled(keys, static_cast<std::size_t>(parallel), [&](std::size_t i) {
            std::unique_lock<std::mutex> lock(mutex);
            ++runs[i];
            mostOnOneKey = std::max(mostOnOneKey, ++activeOnKey[keys[i]]);
            mostActive = std::max(mostActive, ++active);
            changed.notify_all();
            if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return mostActive >= 2; }))
                lonely = true;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lock.lock();
            --activeOnKey[keys[i]];
            --active;
        });
        QCOMPARE(runs, std::vector<int>(keys.size(), 1));
        QCOMPARE(mostOnOneKey, 1);
        QVERIFY(mostActive <= mostAtOnce);
        QVERIFY2(!lonely, "jobs of different ports did not run side by side");
    }

    // Every switch saved side by side, each into its own file of the folder, which is made with its parents.
    void savesEverySwitchSideBySide()
    {
        FakeSite site(8);
        const QString folder = site.dir.filePath(QStringLiteral("backup/2026-12-14"));
        QCOMPARE(site.Run({"save", folder.toStdString()}), 0);
        for (int n = 1; n <= 8; ++n) {
            const QByteArray saved = Contents(folder + QStringLiteral("/s%1.json").arg(n));
            QVERIFY2(Profiles::ReadProfile(saved.toStdString()).config, saved.constData());
        }
        QVERIFY2(site.out.str().find("8 switches: 8 ok in") != std::string::npos, site.out.str().c_str());
    }

    // A name in the folder that is a symbolic link (one that leads somewhere, one that leads nowhere) is
    // refused for its switch, naming it: nothing is written there or through it; the others are saved.
    void saveFollowsNoLinkInTheFolder()
    {
        FakeSite site(3);
        const QString folder = site.dir.filePath(QStringLiteral("backup"));
        const QString precious = site.dir.filePath(QStringLiteral("precious.txt"));
        QVERIFY(QDir().mkpath(folder));
        QFile file(precious);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("keep me") == 7);
        file.close();
        QVERIFY(QFile::link(QStringLiteral("../precious.txt"), folder + QStringLiteral("/s1.json")));
        QVERIFY(QFile::link(QStringLiteral("../gone.json"), folder + QStringLiteral("/s2.json")));

        QCOMPARE(site.Run({"save", folder.toStdString()}), 2);
        const QString err = QString::fromStdString(site.err.str());
        QVERIFY2(err.contains(QStringLiteral("kt540ctl: s1: cannot write %1/s1.json: %1/s1.json is a symbolic link (to ../precious.txt)").arg(folder)), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("%1/s2.json is a symbolic link that leads nowhere (to ../gone.json)").arg(folder)), qPrintable(err));
        QCOMPARE(Contents(precious), QByteArray("keep me"));
        QVERIFY(!QFile::exists(site.dir.filePath(QStringLiteral("gone.json"))));
        QCOMPARE(QFileInfo(folder + QStringLiteral("/s1.json")).symLinkTarget(), precious);
        QVERIFY(Profiles::ReadProfile(Contents(folder + QStringLiteral("/s3.json")).toStdString()).config);
        QVERIFY2(site.out.str().find("3 switches: 1 ok, 2 failed in") != std::string::npos, site.out.str().c_str());
        // Nothing but the three names: no new file left behind beside them.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 3);
    }

    // A folder that cannot take files is found before any switch is reached, with the reason.
    void saveIntoAFolderThatTakesNoFiles_data()
    {
        QTest::addColumn<QString>("folder"); // in the test's own folder, where "file" is a regular file
        QTest::addColumn<QString>("says");
        QTest::newRow("a file") << "file" << "%1/file is no folder: with --inventory, save writes NAME.json for each switch into a folder";
        QTest::newRow("below a file") << "file/backup/today" << "cannot make the folder %1/file/backup/today: Not a directory";
        QTest::newRow("read-only") << "read-only" << "cannot write into the folder %1/read-only: Permission denied";
        QTest::newRow("below a read-only folder") << "read-only/today" << "cannot make the folder %1/read-only/today: Permission denied";
    }
    void saveIntoAFolderThatTakesNoFiles()
    {
        QFETCH(QString, folder);
        QFETCH(QString, says);
        if (folder.startsWith(QStringLiteral("read-only")) && ::geteuid() == 0)
            QSKIP("root writes into any folder: e2e/tst_ctl_site runs this as an ordinary user");
        FakeSite site(2);
        QFile file(site.dir.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QDir(site.dir.path()).mkdir(QStringLiteral("read-only")));
        QVERIFY(::chmod(QFile::encodeName(site.dir.filePath(QStringLiteral("read-only"))).constData(), 0555) == 0);
        QCOMPARE(site.Run({"save", site.dir.filePath(folder).toStdString()}), 2);
        const QString err = QString::fromStdString(site.err.str());
        QVERIFY2(err.contains(says.arg(site.dir.path())) && err.contains(QStringLiteral("nothing was sent")), qPrintable(err));
        QVERIFY(site.out.str().empty());
    }

    // One at a time, the jobs run in their order.
    void oneAtATimeKeepsTheOrder()
    {
        const std::vector<std::string> keys = {"b", "a", "b", "c", "a"};
        std::vector<std::size_t> order;
        RunScheduled(keys, 1, [&order](std::size_t i) { order.push_back(i); });
        QCOMPARE(order, std::vector<std::size_t>({0, 1, 2, 3, 4}));
    }
};

QTEST_GUILESS_MAIN(TestSite)
#include "tst_site.moc"
