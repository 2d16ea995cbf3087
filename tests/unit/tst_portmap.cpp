#include <serial/portlock.h>
#include <serial/portmap.h>

#include <QtTest>

namespace {

// "1=/dev/ttyS0 2=/dev/ttyUSB0": the map as text, so a failure shows both sides.
QString Text(const PComm::PortMap& map)
{
    QStringList items;
    for (const auto& [port, path] : map)
        items << QStringLiteral("%1=%2").arg(port).arg(QString::fromStdString(path));
    return items.join(u' ');
}

} // namespace

class TestPortMap : public QObject
{
    Q_OBJECT

private slots:
    void buildPortMap_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QStringList>("detected");
        QTest::addColumn<QString>("map");

        const QStringList two = {"/dev/ttyUSB0", "/dev/ttyS0"};
        QTest::newRow("unset: detected from 1") << "" << two << "1=/dev/ttyS0 2=/dev/ttyUSB0";
        QTest::newRow("blank: detected from 1") << "  " << two << "1=/dev/ttyS0 2=/dev/ttyUSB0";
        QTest::newRow("natural order") << "auto" << QStringList{"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyACM0"}
                                       << "1=/dev/ttyACM0 2=/dev/ttyS2 3=/dev/ttyS10";
        QTest::newRow("nothing detected") << "auto" << QStringList{} << "";
        QTest::newRow("explicit only") << "3=/tmp/a;12=/tmp/b" << two << "3=/tmp/a 12=/tmp/b";
        QTest::newRow("auto fills the lowest free numbers")
            << "1=/tmp/sim;auto;3=/tmp/c" << QStringList{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2"}
            << "1=/tmp/sim 2=/dev/ttyS0 3=/tmp/c 4=/dev/ttyS1 5=/dev/ttyS2";
        QTest::newRow("auto after an explicit 16") << "auto;16=/tmp/kt540-sim" << two
                                                   << "1=/dev/ttyS0 2=/dev/ttyUSB0 16=/tmp/kt540-sim";
        QTest::newRow("auto skips a device named explicitly")
            << "auto;5=/dev/ttyUSB0" << two << "1=/dev/ttyS0 5=/dev/ttyUSB0";
        QTest::newRow("blanks, case, empty items") << " 2 = /tmp/x ;; AUTO ;" << QStringList{"/dev/ttyS0"}
                                                   << "1=/dev/ttyS0 2=/tmp/x";
        QTest::newRow("later item wins") << "4=/tmp/a;4=/tmp/b" << two << "4=/tmp/b";
        QTest::newRow("malformed items skipped")
            << "0=/tmp/zero;101=/tmp/big;-1=/tmp/neg;+2=/tmp/plus;x=/tmp/x;3=;=/tmp/none;/tmp/bare;7=/tmp/ok"
            << two << "7=/tmp/ok";
        QTest::newRow("100 is the last number") << "100=/tmp/last" << QStringList{} << "100=/tmp/last";
        QTest::newRow("only unusable items: detected") << "x;0=/tmp/zero;3=" << two << "1=/dev/ttyS0 2=/dev/ttyUSB0";
    }
    void buildPortMap()
    {
        QFETCH(QString, spec);
        QFETCH(QStringList, detected);
        QFETCH(QString, map);
        QCOMPARE(Text(PComm::BuildPortMap(spec, detected)), map);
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
        QTest::newRow("too long") << QByteArray("99999999999\n") << 0L;
        QTest::newRow("binary") << QByteArray("\xd2\x04\x00\x00", 4) << 0L;
    }
    void lockFileHolder()
    {
        QFETCH(QByteArray, text);
        QFETCH(long, pid);
        QCOMPARE(PComm::LockFileHolder(text.toStdString()), pid);
    }

    void unusableItemsAreNamed()
    {
        QStringList skipped;
        PComm::BuildPortMap(QStringLiteral(" x ;auto;;7=/tmp/ok;101=/tmp/big; 3= "), {}, &skipped);
        QCOMPARE(skipped, (QStringList{"x", "101=/tmp/big", "3="}));
    }

    void autoStopsAtPort100()
    {
        QStringList detected;
        for (int i = 0; i < 120; ++i)
            detected << QStringLiteral("/dev/ttyUSB%1").arg(i);
        const PComm::PortMap map = PComm::BuildPortMap(QStringLiteral("1=/tmp/sim;auto"), detected);
        QCOMPARE(map.size(), std::size_t(100));
        QCOMPARE(map.rbegin()->first, 100);
        QCOMPARE(map.at(2), std::string("/dev/ttyUSB0"));
        QCOMPARE(map.at(100), std::string("/dev/ttyUSB98"));
    }
};

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
