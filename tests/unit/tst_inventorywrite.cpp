// Writing an inventory: what ReadInventory reads back is the same list, and an entry that no line could
// hold is left out and named.

#include <site/inventory.h>

#include <QtTest>

using namespace Site;

namespace {

// The port text must be one that ParsePortAddress accepts, since its result is dereferenced at
// once. An omitted address stays nullopt, which is not the same as address 0.
InventoryEntry Entry(const std::string& name, const std::string& port, std::optional<std::uint8_t> address = std::nullopt)
{
    InventoryEntry entry;
    entry.name = name;
    entry.port = *PComm::ParsePortAddress(port).address;
    entry.address = address;
    return entry;
}

} // namespace

class tst_InventoryWrite : public QObject
{
    Q_OBJECT

private slots:
    void readsBackTheSameList_data()
    {
        QTest::addColumn<std::vector<InventoryEntry>>("entries");
        // An empty list must still give a text that reads back without an error.
        QTest::newRow("none") << std::vector<InventoryEntry>{};
        QTest::newRow("one number port") << std::vector<InventoryEntry>{Entry("bench", "COM16")};
        // Address 0 has to come back as 0 and a missing one as missing; 247 is the highest address
        // Modbus gives a device. The IPv6 host has colons of its own, kept apart from the port's
        // by the brackets.
        QTest::newRow("every kind of port, addresses")
            << std::vector<InventoryEntry>{Entry("pump-1", "rfc2217://10.1.2.3:4001"), Entry("pump-2", "tcp://10.1.2.3:4002", 3),
                                           Entry("bench", "/dev/ttyUSB0", 0), Entry("v6", "rfc2217://[::1]:4001", 247)};
        QTest::newRow("names of any script") << std::vector<InventoryEntry>{Entry("一号泵房", "COM1"), Entry("x.y_z-1", "COM2", 12)};
    }
    void readsBackTheSameList()
    {
        QFETCH(std::vector<InventoryEntry>, entries);
        const WrittenInventory written = WriteInventory(entries);
        QVERIFY(written.skipped.empty());
        const Inventory read = ReadInventory(written.text);
        QVERIFY2(read.error.empty(), read.error.c_str());
        // A mismatch ends the test here, so the loop can't index past the entries that were read.
        QCOMPARE(read.entries.size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            QCOMPARE(read.entries[i].name, entries[i].name);
            QCOMPARE(PComm::PortAddressText(read.entries[i].port), PComm::PortAddressText(entries[i].port));
            QCOMPARE(read.entries[i].address, entries[i].address);
        }
    }

    // The columns line up, so the file reads as the hand-written example does.
    void alignsTheColumns()
    {
        const WrittenInventory written =
            WriteInventory({Entry("a", "COM1", 3), Entry("longer-name", "rfc2217://10.1.2.3:4001", 4)});
        const QStringList lines = QString::fromStdString(written.text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One '#' line and one line for each of the two entries; a final newline adds none, as
        // empty parts are skipped.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(QLatin1Char('#')));
        // The names have 1 and 11 characters and the ports 4 and 23, so the columns meet only if
        // the shorter ones are padded.
        QCOMPARE(lines[1].indexOf(QStringLiteral("COM1")), lines[2].indexOf(QStringLiteral("rfc2217")));
        QCOMPARE(lines[1].indexOf(QStringLiteral("address=3")), lines[2].indexOf(QStringLiteral("address=4")));
    }

    void leavesOutWhatNoLineHolds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("device");
        QTest::newRow("a name with a space") << "two words" << "/dev/ttyS0";
        QTest::newRow("a name that starts with '-'") << "-x" << "/dev/ttyS0";
        QTest::newRow("a device with a space") << "ok" << "/tmp/my port";
        QTest::newRow("a device that starts a comment") << "ok" << "#tty";
    }
    void leavesOutWhatNoLineHolds()
    {
        QFETCH(QString, name);
        QFETCH(QString, device);
        // Filled in by hand rather than through Entry(), so that the device text reaches
        // WriteInventory without passing the port parser.
        InventoryEntry odd;
        odd.name = name.toStdString();
        odd.port.kind = PComm::PortAddress::Kind::Device;
        odd.port.device = device.toStdString();
        // The odd entry stands between two good ones: a writer that stopped at it would lose
        // "last".
        const WrittenInventory written = WriteInventory({Entry("first", "COM1"), odd, Entry("last", "COM2")});
        // The entry's name is reported even when its device is at fault, so the device rows expect
        // "ok".
        QCOMPARE(written.skipped, std::vector<std::string>{name.toStdString()});
        const Inventory read = ReadInventory(written.text);
        QVERIFY2(read.error.empty(), read.error.c_str());
        QCOMPARE(read.entries.size(), std::size_t(2));
        QCOMPARE(read.entries[1].name, std::string("last"));
    }
};

QTEST_GUILESS_MAIN(tst_InventoryWrite)
#include "tst_inventorywrite.moc"
