// A site's inventory as kt540ctl reads it, the names it is limited to, the key that says which switches
// share a line, and the scheduler that runs them side by side.

#include <ctl/inventory.h>
#include <ctl/scheduler.h>
#include <ctl/site.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace Ctl;

namespace {

QStringList Names(const std::vector<InventoryEntry>& entries)
{
    QStringList names;
    for (const InventoryEntry& entry : entries)
        names << QString::fromStdString(entry.name);
    return names;
}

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
        const PComm::PortMap map = {{3, device.toStdString()}, {4, "rfc2217://Plc-7:4001"}};
        auto key = [&map](const std::string& text) { return PortKey(*PComm::ParsePortAddress(text).address, map); };
        QCOMPARE(key("COM3"), key(device.toStdString()));
        QCOMPARE(key(dir.filePath("link").toStdString()), key(device.toStdString()));
        QCOMPARE(key("COM4"), key("tcp://plc-7:4001"));
        QCOMPARE(key("socket://PLC-7:4001"), key("rfc2217://plc-7:4001"));
        QVERIFY(key("tcp://plc-7:4002") != key("tcp://plc-7:4001"));
        QVERIFY(key("COM5") != key("COM3"));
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
