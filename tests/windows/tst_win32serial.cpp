// The Win32 serial library's translation of rate codes, line modes and flow control into a device control
// block, and of a port map's names into device paths: what Windows can set is set exactly, what it cannot
// is refused with the block untouched.

#include <serial/pcomm.h>
#include <serial/win32serial.h>

#include <QtTest>

#include <cstring>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// A block with every field set to something no setting here makes, so that a field left alone shows.
DCB Marked()
{
    DCB settings;
    // Byte-wise filling reaches the flag bits and reserved fields too; ByteSize, for one, becomes
    // 90, which no line mode asks for.
    std::memset(&settings, 0x5A, sizeof settings);
    // Must follow the fill, which overwrites it; Win32 expects the structure's size here.
    settings.DCBlength = sizeof settings;
    return settings;
}

bool SameBytes(const DCB& a, const DCB& b)
{
    // Comparing the whole block also catches a change to a field that no test names.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// The tests of line modes, flow control and device paths call PComm's translation functions on
// values in memory and need no serial port; missingPorts alone goes through Win32Serial to the
// system. A fresh marked block is made for each setting tried, so a value left by one call cannot
// satisfy the check of the next.
class TestWin32Serial : public QObject
{
    Q_OBJECT

private slots:
    void lineMode_data()
    {
        QTest::addColumn<int>("baudCode");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        using namespace PComm::LineMode;
        const int b9600 = 12; // rate codes as RateOfCode reads them: checked below
        QTest::newRow("9600 8N1") << b9600 << (Bits8 | Stop1 | ParityNone) << 9600 << 8 << int(NOPARITY) << int(ONESTOPBIT);
        QTest::newRow("7E2") << b9600 << (Bits7 | Stop2 | ParityEven) << 9600 << 7 << int(EVENPARITY) << int(TWOSTOPBITS);
        QTest::newRow("6O1") << b9600 << (Bits6 | Stop1 | ParityOdd) << 9600 << 6 << int(ODDPARITY) << int(ONESTOPBIT);
        // Leaving the stop bits out of the mode means one stop bit, just as leaving out the parity
        // in 5N1 means none.
        QTest::newRow("8M1") << b9600 << (Bits8 | ParityMark) << 9600 << 8 << int(MARKPARITY) << int(ONESTOPBIT);
        QTest::newRow("8S2") << b9600 << (Bits8 | Stop2 | ParitySpace) << 9600 << 8 << int(SPACEPARITY) << int(TWOSTOPBITS);
        QTest::newRow("5N1") << b9600 << (Bits5 | Stop1) << 9600 << 5 << int(NOPARITY) << int(ONESTOPBIT);
    }
    void lineMode()
    {
        QFETCH(int, baudCode);
        QFETCH(int, mode);
        QFETCH(int, rate);
        QFETCH(int, byteSize);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        // Checked first, so that a changed rate table fails here and not as a wrong BaudRate
        // further down.
        QCOMPARE(PComm::RateOfCode(baudCode), long(rate));
        DCB settings = Marked();
        QVERIFY(PComm::SetLineMode(settings, baudCode, mode));
        QCOMPARE(int(settings.BaudRate), rate);
        QCOMPARE(int(settings.ByteSize), byteSize);
        QCOMPARE(int(settings.Parity), parity);
        // A Win32 code and not a count: ONESTOPBIT is 0 and TWOSTOPBITS is 2.
        QCOMPARE(int(settings.StopBits), stopBits);
        // The marker 0x5A has this flag's bit set, so the rows without parity show that it gets
        // cleared.
        QCOMPARE(bool(settings.fParity), parity != NOPARITY);
    }

    // Every rate of the table is a rate Windows takes as it is.
    void everyRateCode()
    {
        // The table's length is not written down here: the loop ends at the first code without a
        // positive rate, so a rate appended to the table is covered, while a gap in the codes
        // would end the loop early.
        for (int code = 0; PComm::RateOfCode(code) > 0; ++code) {
            DCB settings = Marked();
            QVERIFY(PComm::SetLineMode(settings, code, PComm::LineMode::Bits8));
            QCOMPARE(long(settings.BaudRate), PComm::RateOfCode(code));
        }
    }

    void refusedLineModes_data()
    {
        QTest::addColumn<int>("baudCode");
        QTest::addColumn<int>("mode");
        using namespace PComm::LineMode;
        QTest::newRow("rate code outside the table") << 99 << Bits8;
        QTest::newRow("negative rate code") << -1 << Bits8;
        // Either half is accepted alone (5N1 and 7E2 above); Win32 rules out the combination.
        QTest::newRow("5 data bits, 2 stop bits") << 12 << (Bits5 | Stop2);
        // An unknown bit next to a valid Bits8 must fail the whole mode, not be masked off and
        // leave 8N1 set.
        QTest::newRow("parity bits 16") << 12 << (Bits8 | 16);
        QTest::newRow("unknown bit 64") << 12 << (Bits8 | 64);
    }
    void refusedLineModes()
    {
        QFETCH(int, baudCode);
        QFETCH(int, mode);
        DCB settings = Marked();
        // Taken before the call, so a block half filled in shows too, such as one whose rate was
        // written before the mode was found bad.
        const DCB before = settings;
        QVERIFY(!PComm::SetLineMode(settings, baudCode, mode));
        QVERIFY(SameBytes(settings, before));
    }

    void flowControl_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("cts");
        QTest::addColumn<int>("rtsControl");
        QTest::addColumn<bool>("xonOutput");
        QTest::addColumn<bool>("xonInput");
        // RTS is still held on without flow control; it is not dropped.
        QTest::newRow("none") << 0 << false << int(RTS_CONTROL_ENABLE) << false << false;
        QTest::newRow("hardware") << 3 << true << int(RTS_CONTROL_HANDSHAKE) << false << false;
        // The mode is a set of bits: 12 is 4 for output plus 8 for input, which the next two rows
        // try singly.
        QTest::newRow("XON/XOFF both ways") << 12 << false << int(RTS_CONTROL_ENABLE) << true << true;
        QTest::newRow("XON/XOFF on output") << 4 << false << int(RTS_CONTROL_ENABLE) << true << false;
        QTest::newRow("XON/XOFF on input") << 8 << false << int(RTS_CONTROL_ENABLE) << false << true;
    }
    void flowControl()
    {
        QFETCH(int, mode);
        QFETCH(bool, cts);
        QFETCH(int, rtsControl);
        QFETCH(bool, xonOutput);
        QFETCH(bool, xonInput);
        DCB settings = Marked();
        QVERIFY(PComm::SetFlowControl(settings, mode));
        QCOMPARE(bool(settings.fOutxCtsFlow), cts);
        QCOMPARE(int(settings.fRtsControl), rtsControl);
        QCOMPARE(bool(settings.fOutX), xonOutput);
        QCOMPARE(bool(settings.fInX), xonInput);
    }
    void refusedFlowControl()
    {
        // -1 has every bit set, the known ones 1, 2, 4 and 8 among them, so known bits do not
        // excuse unknown ones.
        for (const int mode : {16, 32, 1 << 10, -1}) {
            DCB settings = Marked();
            const DCB before = settings;
            QVERIFY(!PComm::SetFlowControl(settings, mode));
            QVERIFY(SameBytes(settings, before));
        }
    }

    void devicePath_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("path");
        QTest::newRow("COM1") << "COM1" << "\\\\.\\COM1";
        // Windows opens ports from COM10 upwards only by this prefixed form; COM1 gets the prefix
        // as well, so one rule serves both.
        QTest::newRow("COM12") << "COM12" << "\\\\.\\COM12";
        // A path that already has the prefix must come back unchanged, not prefixed twice.
        QTest::newRow("already in the device namespace") << "\\\\.\\COM3" << "\\\\.\\COM3";
    }
    void devicePath()
    {
        QFETCH(QString, device);
        QFETCH(QString, path);
        QCOMPARE(QString::fromStdWString(PComm::DevicePath(device.toStdString())), path);
    }

    // A port the map has no device for, and a device that is not there, are refused by number and by
    // the system, without anything left open.
    void missingPorts()
    {
        // Port 7 leads to a device name expected to be absent from the machine, and port 3 is not
        // in the map, so the two opens below fail for different reasons with the same code.
        PComm::Win32Serial library(PComm::PortMap{{7, PComm::DevicePort("COM199")}});
        QCOMPARE(library.sio_open(3), int(PComm::SIO_BADPORT));
        QCOMPARE(library.sio_open(7), int(PComm::SIO_BADPORT));
        // The reason for the failed open must still be available by port number afterwards.
        QVERIFY(!library.lastErrorText(7).empty());
        long holder = -1;
        QCOMPARE(library.sio_probe(7, &holder), int(PComm::SIO_BADPORT));
        // SIO_NOTOPEN shows that the failed open did not leave port 7 counted as open; the read
        // below must find the same.
        QCOMPARE(library.sio_close(7), int(PComm::SIO_NOTOPEN));
        char byte = 0;
        QCOMPARE(library.sio_read(7, &byte, 1), int(PComm::SIO_NOTOPEN));
    }
};

QTEST_MAIN(TestWin32Serial)
#include "tst_win32serial.moc"
