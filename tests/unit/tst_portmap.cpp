/*
 * Checks how serial port names are parsed, how a text spec and a list of detected devices become a
 * numbered port map, and how the process number is read from a lock file. Most tests are pairs: a
 * _data slot fills a table and Qt Test then runs the slot of the same name once per row. Maps are
 * flattened to one line of text by a helper and compared as strings. Nothing is opened on disk or
 * on the network; device names and hosts are plain text. Only the numbering tests carry state,
 * inside a PortNumbering object that lives through several readings.
 */
#include <serial/portlock.h>
#include <serial/portmap.h>
#include <serial/portaddress.h>

#include <QtTest>

namespace {

// "1=/dev/ttyS0 2=/dev/ttyUSB0": the map as text, so a failure shows both sides.
QString Text(const PComm::PortMap& map)
{
    // The expected strings list ports in ascending number, so they rely on the map iterating by
    // key. An empty map gives an empty string, which is what the "nothing detected" row expects.
    QStringList items;
    for (const auto& [port, address] : map)
        items << QStringLiteral("%1=%2").arg(port).arg(QString::fromStdString(PComm::PortAddressText(address)));
    return items.join(u' ');
}

} // namespace

class TestPortMap : public QObject
{
    Q_OBJECT

private slots:
    // Every way of naming a port, parsed in one place: what it names (as PortAddressText writes it back), or
    // the start of the reason it names none.
    void parsesPortAddresss_data()
    {
        // A row fills either "named" or "error". An empty "error" tells the test that the text
        // must parse, so a row for a refused text has to carry at least some of the message.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("error");
        // Relative device files are expected as absolute paths under the current directory, so
        // these expectations are built at run time and hold wherever the test is started.
        const QString here = QDir::currentPath();
        QTest::newRow("number") << "16" << "COM16" << "";
        QTest::newRow("COM and number, any case") << "com3" << "COM3" << "";
        QTest::newRow("no port 0") << "0" << "" << "'0': port numbers go from 1 to 100";
        QTest::newRow("beyond the map") << "COM101" << "" << "'COM101': port numbers go from 1 to 100";
        QTest::newRow("device file") << "/dev/ttyUSB0" << "/dev/ttyUSB0" << "";
        QTest::newRow("relative device file") << "tty.lnk" << here + "/tty.lnk" << "";
        QTest::newRow("relative with dots") << "./a/../tty.lnk" << here + "/tty.lnk" << "";
        // Qt's file classes take a name that starts with ':' for an embedded resource.
        QTest::newRow("starts with a colon") << ":tty" << here + "/:tty" << "";
        // The ":" counts as an ordinary directory name here: joined to the current directory it
        // gives "/:/..", and the ".." cancels the ":" again, leaving the directory itself.
        QTest::newRow("colon, slash and dots") << ":/.." << here << "";
        QTest::newRow("RFC 2217") << "rfc2217://10.1.2.3:4001" << "rfc2217://10.1.2.3:4001" << "";
        // The two spellings share one kind, so the address is written back as tcp and the original
        // word is lost.
        QTest::newRow("socket is tcp") << "socket://switches.example:7000" << "tcp://switches.example:7000" << "";
        QTest::newRow("IPv6 in brackets") << "tcp://[::1]:4001" << "tcp://[::1]:4001" << "";
        QTest::newRow("IPv6 with a zone") << "rfc2217://[fe80::1%eth0]:4001" << "rfc2217://[fe80::1%eth0]:4001" << "";
        // A bracket out of place would be written back as another address (or one that does not read).
        QTest::newRow("stray bracket inside") << "tcp://[[]:4" << "" << "'tcp://[[]:4': a network port is tcp://HOST:PORT";
        QTest::newRow("bracket twice") << "tcp://[::1]]:4" << "" << "'tcp://[::1]]:4': a network port is tcp://HOST:PORT";
        QTest::newRow("name in brackets") << "tcp://[host]:4" << "" << "'tcp://[host]:4': a network port is tcp://HOST:PORT";
        QTest::newRow("empty brackets") << "tcp://[]:4" << "" << "'tcp://[]:4': a network port is tcp://HOST:PORT";
        QTest::newRow("closing bracket alone") << "tcp://host]:4" << "" << "'tcp://host]:4': a network port is tcp://HOST:PORT";
        QTest::newRow("bracket in an IPv6 address") << "tcp://[::1[]:4" << "" << "'tcp://[::1[]:4': a network port is tcp://HOST:PORT";
        // Without brackets the colon before the TCP port cannot be told from those of the address.
        // The expected text stops inside the extra hint that this case adds to the usual message.
        QTest::newRow("IPv6 without brackets") << "tcp://::1:4001" << "" << "'tcp://::1:4001': a network port is tcp://HOST:PORT (an IPv6";
        QTest::newRow("no TCP port") << "rfc2217://host" << "" << "'rfc2217://host': a network port is rfc2217://HOST:PORT";
        // 70000 is above 65535, the highest TCP port, so the host and port are well separated but
        // the number is refused with its own message.
        QTest::newRow("TCP port too large") << "tcp://host:70000" << "" << "'tcp://host:70000': the TCP port must be";
        QTest::newRow("unknown kind") << "ftp://host:21" << "" << "'ftp://host:21': no such kind of port";
        QTest::newRow("empty") << "" << "" << "the port is empty";
    }

    void parsesPortAddresss()
    {
        QFETCH(QString, text);
        QFETCH(QString, named);
        QFETCH(QString, error);
        const PComm::ParsedPortAddress parsed = PComm::ParsePortAddress(text.toStdString());
        if (error.isEmpty()) {
            // QVERIFY2 leaves the function when it fails, so the dereference on the next line is
            // reached only with an address present. The parser's own reason is printed as the
            // failure message.
            QVERIFY2(parsed.address, parsed.error.c_str());
            QCOMPARE(QString::fromStdString(PComm::PortAddressText(*parsed.address)), named);
        } else {
            QVERIFY(!parsed.address);
            // Only the start is compared, so the wording after the quoted text and the first words
            // can change without touching the table.
            QVERIFY2(QString::fromStdString(parsed.error).startsWith(error), parsed.error.c_str());
        }
    }

    // A port is found in a map by its address: two texts name the same port exactly when they parse to
    // equal addresses, and a map entry holds what the item named (a network item, parsed; a file, as written).
    void findsAPortByItsAddress_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("number, with and without COM") << "COM7" << "7" << true;
        QTest::newRow("other numbers") << "7" << "8" << false;
        // The scheme is matched in any case, and socket and tcp give equal addresses. The host is
        // treated differently: see the row where PLC and plc stay distinct.
        QTest::newRow("socket is tcp") << "socket://plc:4001" << "TCP://plc:4001" << true;
        QTest::newRow("rfc2217 is not tcp") << "rfc2217://plc:4001" << "tcp://plc:4001" << false;
        QTest::newRow("other TCP port") << "tcp://plc:4001" << "tcp://plc:4002" << false;
        QTest::newRow("host as written") << "tcp://PLC:4001" << "tcp://plc:4001" << false;
        // Paths are compared after ".." is resolved in the text alone; /tmp/x is not created by
        // this test and need not exist.
        QTest::newRow("a file and its spelling") << "/tmp/x/../sim" << "/tmp/sim" << true;
        QTest::newRow("number is no file") << "COM7" << "/dev/COM7" << false;
    }

    void findsAPortByItsAddress()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // Both columns must hold texts that parse, because the address is dereferenced directly.
        // Refused texts belong in the parsing table above.
        const PComm::PortAddress first = *PComm::ParsePortAddress(a.toStdString()).address;
        const PComm::PortAddress second = *PComm::ParsePortAddress(b.toStdString()).address;
        QCOMPARE(first == second, same);
        // Checked apart from == so that the two operators cannot drift into contradicting each
        // other.
        QCOMPARE(first != second, !same);
        // Plain port numbers end here; the map entry check below is for network addresses and
        // device files.
        if (first.kind == PComm::PortAddress::Kind::Number)
            return;
        // With no "auto" and nothing detected, the map can hold only this one item. If the item
        // were skipped, at(3) would throw instead of returning an entry.
        const PComm::PortAddress entry = PComm::BuildPortMap("3=" + a, {}).at(3);
        QCOMPARE(PComm::IsNetwork(entry), PComm::IsNetwork(first));
        if (PComm::IsNetwork(first))
            QVERIFY(entry == first);
        else
            QCOMPARE(QString::fromStdString(entry.device), a);
    }

    // A spec is a list of items separated by ';', each either NUMBER=DEVICE or the word auto,
    // which stands for the detected devices.
    void buildPortMap_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QStringList>("detected");
        QTest::addColumn<QString>("map");

        // Listed against the expected order, so the rows that use it also show that detected
        // devices are sorted before they get numbers.
        const QStringList two = {"/dev/ttyUSB0", "/dev/ttyS0"};
        QTest::newRow("unset: detected from 1") << "" << two << "1=/dev/ttyS0 2=/dev/ttyUSB0";
        QTest::newRow("blank: detected from 1") << "  " << two << "1=/dev/ttyS0 2=/dev/ttyUSB0";
        // Digits inside a name compare as a number: ttyS2 comes before ttyS10, where a plain text
        // sort would put ttyS10 first.
        QTest::newRow("natural order") << "auto" << QStringList{"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyACM0"}
                                       << "1=/dev/ttyACM0 2=/dev/ttyS2 3=/dev/ttyS10";
        QTest::newRow("nothing detected") << "auto" << QStringList{} << "";
        QTest::newRow("explicit only") << "3=/tmp/a;12=/tmp/b" << two << "3=/tmp/a 12=/tmp/b";
        // Ports 1 and 3 are taken by explicit items, so the three detected devices go to 2, 4 and
        // 5. Explicit items are placed first even when they stand after auto.
        QTest::newRow("auto fills the lowest free numbers")
            << "1=/tmp/sim;auto;3=/tmp/c" << QStringList{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2"}
            << "1=/tmp/sim 2=/dev/ttyS0 3=/tmp/c 4=/dev/ttyS1 5=/dev/ttyS2";
        QTest::newRow("auto after an explicit 16") << "auto;16=/tmp/kt540-sim" << two
                                                   << "1=/dev/ttyS0 2=/dev/ttyUSB0 16=/tmp/kt540-sim";
        // ttyUSB0 already sits at 5, so auto numbers only ttyS0. A device must not appear under
        // two numbers.
        QTest::newRow("auto skips a device named explicitly")
            << "auto;5=/dev/ttyUSB0" << two << "1=/dev/ttyS0 5=/dev/ttyUSB0";
        QTest::newRow("blanks, case, empty items") << " 2 = /tmp/x ;; AUTO ;" << QStringList{"/dev/ttyS0"}
                                                   << "1=/dev/ttyS0 2=/tmp/x";
        QTest::newRow("later item wins") << "4=/tmp/a;4=/tmp/b" << two << "4=/tmp/b";
        // Each bad item fails in its own way: out of range (0, 101), signed (-1, +2), not a number
        // (x), no device (3=), no number, or no '=' at all. One good item is enough to keep the
        // detected devices out.
        QTest::newRow("malformed items skipped")
            << "0=/tmp/zero;101=/tmp/big;-1=/tmp/neg;+2=/tmp/plus;x=/tmp/x;3=;=/tmp/none;/tmp/bare;7=/tmp/ok"
            << two << "7=/tmp/ok";
        QTest::newRow("100 is the last number") << "100=/tmp/last" << QStringList{} << "100=/tmp/last";
        // When no item survives, the spec counts as unset and the detected devices are used,
        // rather than leaving an empty map.
        QTest::newRow("only unusable items: detected") << "x;0=/tmp/zero;3=" << two << "1=/dev/ttyS0 2=/dev/ttyUSB0";
    }
    void buildPortMap()
    {
        QFETCH(QString, spec);
        QFETCH(QStringList, detected);
        QFETCH(QString, map);
        QCOMPARE(Text(PComm::BuildPortMap(spec, detected)), map);
    }

    // Windows' numbering: a detected COMn is port n, whatever the order the system lists them in.
    void buildComPortMap_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QStringList>("detected");
        QTest::addColumn<QString>("map");

        // Out of order and in mixed case on purpose: com3 must still land at 3 and be written as
        // COM3.
        const QStringList listed = {"COM12", "com3", "COM1"};
        QTest::newRow("unset: each at its own number") << "" << listed << "1=COM1 3=COM3 12=COM12";
        QTest::newRow("explicit only") << "17=rfc2217://10.0.0.5:4001" << listed << "17=rfc2217://10.0.0.5:4001";
        // COM3 loses its number to the explicit item and drops out of the map. It is not moved to
        // a free number, since a COM port may only appear at its own.
        QTest::newRow("an item takes a detected port's number")
            << "auto;3=tcp://10.0.0.5:4001" << listed << "1=COM1 3=tcp://10.0.0.5:4001 12=COM12";
        QTest::newRow("a device an item names is not repeated") << "auto;5=COM12" << listed << "1=COM1 3=COM3 5=COM12";
        // The digits must run to the end of the name and lie within 1 to 100, so COM7x, COM0 and
        // COM101 are dropped and only COM100 stays.
        QTest::newRow("no COMn, or beyond 100: left out")
            << "auto" << QStringList{"COM0", "COM101", "LPT1", "\\Device\\Serial0", "COM", "COM7x", "COM100"}
            << "100=COM100";
        QTest::newRow("only unusable items: detected") << "x;0=COM2" << listed << "1=COM1 3=COM3 12=COM12";
    }
    void buildComPortMap()
    {
        QFETCH(QString, spec);
        QFETCH(QStringList, detected);
        QFETCH(QString, map);
        QCOMPARE(Text(PComm::BuildComPortMap(spec, detected)), map);
    }

    // Lock files come in the UUCP form (the number in ten columns) and QLockFile's (number, program, host);
    // anything else names no process, so it cannot keep a port.
    void lockFileHolder_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<long>("pid");
        QTest::newRow("UUCP") << QByteArray("      4321\n") << 4321L;
        QTest::newRow("QLockFile") << QByteArray("4321\nkt540-config\nhost\n") << 4321L;
        QTest::newRow("no line end") << QByteArray("4321") << 4321L;
        QTest::newRow("empty") << QByteArray() << 0L;
        QTest::newRow("text") << QByteArray("locked\n") << 0L;
        QTest::newRow("negative") << QByteArray("-1\n") << 0L;
        QTest::newRow("number and more") << QByteArray("12 34\n") << 0L;
        // Expected to give 0 even where long has 64 bits and could hold the value.
        QTest::newRow("too long") << QByteArray("99999999999\n") << 0L;
        // The length is passed because the data contains zero bytes; without it the array would
        // end at the first one and test a shorter input.
        QTest::newRow("binary") << QByteArray("\xd2\x04\x00\x00", 4) << 0L;
    }
    void lockFileHolder()
    {
        QFETCH(QByteArray, text);
        QFETCH(long, pid);
        QCOMPARE(PComm::LockFileHolder(text.toStdString()), pid);
    }

    // The optional third argument collects refused items in spec order with outer blanks trimmed,
    // so " 3= " is reported as "3=". Empty items between two ';' are passed over without being
    // reported.
    void unusableItemsAreNamed()
    {
        QStringList skipped;
        PComm::BuildPortMap(QStringLiteral(" x ;auto;;7=/tmp/ok;101=/tmp/big; 3= "), {}, &skipped);
        QCOMPARE(skipped, (QStringList{"x", "101=/tmp/big", "3="}));
    }

    // Port 1 is explicit, which leaves 99 numbers for 120 devices. Device ttyUSBn gets port n + 2,
    // so ttyUSB98 takes port 100 and those after it get none.
    void autoStopsAtPort100()
    {
        QStringList detected;
        for (int i = 0; i < 120; ++i)
            detected << QStringLiteral("/dev/ttyUSB%1").arg(i);
        const PComm::PortMap map = PComm::BuildPortMap(QStringLiteral("1=/tmp/sim;auto"), detected);
        QCOMPARE(map.size(), std::size_t(100));
        QCOMPARE(map.rbegin()->first, 100);
        QCOMPARE(map.at(2).device, std::string("/dev/ttyUSB0"));
        QCOMPARE(map.at(100).device, std::string("/dev/ttyUSB98"));
    }

    // One run of the program, the devices read again after each change: a device keeps its number while
    // it is present and after it went away; a new device takes the lowest number never given.
    void numbersKeptOverTheRun_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QList<QStringList>>("steps"); // the devices detected at each reading
        QTest::addColumn<QStringList>("maps");         // the map after each reading

        // ttyUSB0 sorts before ttyUSB1 but arrives later, so it gets 2. Building the map afresh
        // from the second list would swap the two.
        QTest::newRow("device added after the start")
            << "auto" << QList<QStringList>{{"/dev/ttyUSB1"}, {"/dev/ttyUSB1", "/dev/ttyUSB0"}}
            << QStringList{"1=/dev/ttyUSB1", "1=/dev/ttyUSB1 2=/dev/ttyUSB0"};
        QTest::newRow("device removed: the others keep their numbers")
            << "" << QList<QStringList>{{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2"}, {"/dev/ttyS0", "/dev/ttyS2"}}
            << QStringList{"1=/dev/ttyS0 2=/dev/ttyS1 3=/dev/ttyS2", "1=/dev/ttyS0 3=/dev/ttyS2"};
        // In the third reading neither 1 nor 2 is in use, yet ttyACM0 gets 3, because both numbers
        // stay reserved for the devices that had them. That is why ttyUSB0 can return to 2 in the
        // last reading.
        QTest::newRow("back under its name: its number again")
            << "auto"
            << QList<QStringList>{{"/dev/ttyS0", "/dev/ttyUSB0"}, {"/dev/ttyS0"}, {"/dev/ttyACM0"},
                                  {"/dev/ttyUSB0", "/dev/ttyACM0"}}
            << QStringList{"1=/dev/ttyS0 2=/dev/ttyUSB0", "1=/dev/ttyS0", "3=/dev/ttyACM0",
                           "2=/dev/ttyUSB0 3=/dev/ttyACM0"};
        QTest::newRow("back under another name: the lowest number never given")
            << "auto" << QList<QStringList>{{"/dev/ttyS0", "/dev/ttyUSB0"}, {"/dev/ttyS0", "/dev/ttyUSB1"}}
            << QStringList{"1=/dev/ttyS0 2=/dev/ttyUSB0", "1=/dev/ttyS0 3=/dev/ttyUSB1"};
        QTest::newRow("explicit items stay and are skipped")
            << "2=/tmp/sim;auto" << QList<QStringList>{{"/dev/ttyS0"}, {"/dev/ttyS0", "/dev/ttyUSB0"}}
            << QStringList{"1=/dev/ttyS0 2=/tmp/sim", "1=/dev/ttyS0 2=/tmp/sim 3=/dev/ttyUSB0"};
        QTest::newRow("no auto: detected devices never listed")
            << "16=/tmp/sim" << QList<QStringList>{{}, {"/dev/ttyUSB0"}} << QStringList{"16=/tmp/sim", "16=/tmp/sim"};
    }
    void numbersKeptOverTheRun()
    {
        QFETCH(QString, spec);
        QFETCH(QList<QStringList>, steps);
        QFETCH(QStringList, maps);

        // One object must serve all readings of a row, as it remembers the numbers already given.
        // A new one per step would start again from 1.
        PComm::PortNumbering numbering(spec);
        // steps and maps are paired by index, so a row needs as many expected maps as readings.
        for (qsizetype i = 0; i < steps.size(); ++i)
            QCOMPARE(Text(numbering.Map(steps[i])), maps[i]);
    }

    // Numbers beyond 100 are never given; a device that already has one keeps it when the numbers run out.
    void numberingStopsAtPort100()
    {
        QStringList detected;
        for (int i = 0; i < 100; ++i)
            detected << QStringLiteral("/dev/ttyUSB%1").arg(i);
        PComm::PortNumbering numbering(QStringLiteral("auto"));
        QCOMPARE(numbering.Map(detected).size(), std::size_t(100));

        // ttyACM0 sorts ahead of the ttyUSB names, so a fresh numbering would give it port 1 and
        // push ttyUSB99 out. Here all 100 numbers are already given, so the newcomer is the one
        // left out.
        detected << QStringLiteral("/dev/ttyACM0");
        const PComm::PortMap map = numbering.Map(detected);
        QCOMPARE(map.size(), std::size_t(100));
        QCOMPARE(map.at(1).device, std::string("/dev/ttyUSB0"));
        QCOMPARE(map.at(100).device, std::string("/dev/ttyUSB99"));
    }
};

// Runs with a core application and no GUI, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
