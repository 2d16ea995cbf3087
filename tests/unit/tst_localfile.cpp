// Windows' device names among the paths of profiles and saves: a pure test of the text, so that it runs on
// every system; on Windows the reading and replacing of such a path is refused as well.

#include <platform/localfile.h>

#include <QtTest>

#include <string>

class TestLocalFile : public QObject
{
    Q_OBJECT

private slots:
    void windowsDeviceName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("device");
        // Each device, in any case, as the last part of a path.
        QTest::newRow("CON") << "CON" << true;
        QTest::newRow("prn") << "prn" << true;
        QTest::newRow("Aux") << "Aux" << true;
        QTest::newRow("nul") << "nul" << true;
        QTest::newRow("COM1") << "COM1" << true;
        QTest::newRow("com9") << "com9" << true;
        QTest::newRow("LPT1") << "LPT1" << true;
        QTest::newRow("lpt9") << "lpt9" << true;
        // With an extension, dots or spaces after the name, in a folder, on a drive.
        QTest::newRow("NUL.json") << "NUL.json" << true;
        QTest::newRow("con.tar.gz") << "con.tar.gz" << true;
        QTest::newRow("trailing dot") << "nul." << true;
        QTest::newRow("trailing dot and space") << "COM3. " << true;
        QTest::newRow("space before extension") << "NUL .json" << true;
        QTest::newRow("in a folder, backslash") << "C:\\profiles\\aux.json" << true;
        QTest::newRow("in a folder, slash") << "profiles/com1.json" << true;
        QTest::newRow("drive-relative") << "C:NUL" << true;
        // The device namespace, either way round.
        QTest::newRow("\\\\.\\ prefix") << "\\\\.\\COM12" << true;
        QTest::newRow("\\\\?\\ prefix") << "\\\\?\\C:\\profile.json" << true;
        QTest::newRow("//./ prefix") << "//./PhysicalDrive0" << true;
        // Names that only look like devices are files.
        QTest::newRow("COM10") << "COM10" << false;
        QTest::newRow("COM0") << "COM0" << false;
        QTest::newRow("LPT") << "LPT" << false;
        QTest::newRow("CONSOLE") << "CONSOLE.json" << false;
        QTest::newRow("nulls") << "nulls.json" << false;
        QTest::newRow("name before a device word") << "my-nul" << false;
        QTest::newRow("device as folder") << "NUL/profile.json" << false;
        QTest::newRow("device-named folder, backslash") << "C:\\com1\\switch.json" << false;
        QTest::newRow("plain") << "switch.json" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading dot") << ".nul" << false;
        QTest::newRow("UNC share") << "\\\\server\\share\\nul.txt" << true;
        QTest::newRow("UNC share, file") << "\\\\server\\share\\profile.json" << false;
        QTest::newRow("folder trailing separator") << "C:\\NUL\\" << false;
    }
    void windowsDeviceName()
    {
        QFETCH(QString, path);
        QFETCH(bool, device);
        QCOMPARE(LocalFile::WindowsDeviceName(path.toStdString()), device);
    }

    // The refusal names the path, in kt540ctl's English and as a phrase the window translates.
    void refusalNamesThePath()
    {
        const OperatorText::Phrase refusal = LocalFile::DeviceNameRefusal("C:\\x\\NUL.json");
        QCOMPARE(QString::fromStdString(OperatorText::InEnglish(refusal)),
                 QStringLiteral("C:\\x\\NUL.json is a Windows device name, not a file"));
        QVERIFY(QString::fromStdString(OperatorText::InLanguage(refusal, OperatorText::AsWritten)).startsWith("C:\\x\\NUL.json "));
    }

#ifdef _WIN32
    // On Windows such a path is never opened: a read, a replacement and a save into a folder are refused,
    // and nothing is written onto the device (NUL would take any bytes and report success).
    void windowsRefusesDevices_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("NUL") << "NUL";
        QTest::newRow("nul.json") << "nul.json";
        QTest::newRow("folder\\NUL.json") << "C:\\Windows\\Temp\\NUL.json";
        QTest::newRow("\\\\.\\NUL") << "\\\\.\\NUL";
    }
    void windowsRefusesDevices()
    {
        QFETCH(QString, path);
        const std::string text = path.toStdString();
        const LocalFile::Contents read = LocalFile::ReadRegular(text, 1024);
        QVERIFY(!read.bytes);
        QVERIFY2(QString::fromStdString(read.error).contains("device name"), read.error.c_str());
        QVERIFY(LocalFile::ReplaceRefusal(text));
        QVERIFY(!LocalFile::ReplaceProblem(text).empty());
        QCOMPARE(LocalFile::ReplaceWhole(text, "{}").failure, LocalFile::Replacement::Failure::Refused);
    }
    void windowsFolderRefusesDeviceNames()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        LocalFile::Folder::Opened opened = LocalFile::Folder::Open(dir.path().toStdString());
        QVERIFY2(opened.folder, opened.reason.c_str());
        QCOMPARE(opened.folder->Replace("CON.json", "{}").failure, LocalFile::Replacement::Failure::Refused);
        QCOMPARE(opened.folder->Replace("switch.json", "{}").failure, LocalFile::Replacement::Failure::None);
        QVERIFY(QFile::exists(dir.filePath("switch.json")));
        QCOMPARE(LocalFile::Folder::Open("NUL").failure, LocalFile::Folder::Failure::NoFolder);
    }
#endif
};

QTEST_MAIN(TestLocalFile)
#include "tst_localfile.moc"
