// The monitor's context menu (Qt's standard entries in Chinese, "保存记录…", "清除"), saving the monitor to
// a file, and Qt's standard texts in the window's language.

#include "files.h"
#include "windowfixture.h"

#include <app/translations.h>
#include <windowkit/filedialogs.h>
#include <mainwindow/monitorbox.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The entries' texts without their shortcuts (which differ from platform to platform), "-" for a line.
QStringList EntryTexts(const QMenu& menu)
{
    // Menu texts carry the shortcut after a tab, so the part before the first tab is kept. A text
    // without a tab stays whole.
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text().section(u'\t', 0, 0));
    return texts;
}

// Finds an entry by its full text, or returns null. Unlike EntryTexts() it does not cut off a
// shortcut, so it suits entries that have none, such as "清除".
QAction* Entry(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The marker tells a file that is missing or cannot be opened from one that is merely empty.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// How a save is made to fail.
enum class Fault { MissingFolder, FolderWithoutRights, WriteFails };

// Holds the fault while it lives. A folder without rights stops root too: root runs the save as the
// ordinary user nobody. A write that fails midway stands for a full disk: files may not grow beyond
// 16 bytes.
class FaultInForce
{
public:
    FaultInForce(Fault fault, const QString& folder)
        : m_Fault(fault)
        , m_Folder(folder)
    {
        if (fault == Fault::FolderWithoutRights) {
            // Takes away the right to write but leaves reading and entering, for others too,
            // because nobody is not the owner. This has to come before the change of user, as
            // nobody could not change the folder's permissions.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
            m_Root = ::geteuid() == 0;
            // Only the effective user changes, so the process can become root again in the
            // destructor.
            if (m_Root)
                m_Dropped = ::seteuid(Nobody) == 0;
        }
        if (fault == Fault::WriteFails) {
            ::getrlimit(RLIMIT_FSIZE, &m_Limit);
            // Only the soft limit is lowered. The hard limit stays, since without it an ordinary
            // user could not raise the limit again.
            const rlimit small{16, m_Limit.rlim_max};
            // By default this signal ends the process when a write passes the limit. Ignored, it
            // lets the write fail with an error the program can report, so it must be in effect
            // before the limit is.
            m_Previous = std::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
    }
    ~FaultInForce()
    {
        // Root has to come back first: nobody could not restore the permissions below.
        if (m_Dropped)
            (void)::seteuid(0);
        // The right to write is needed again so that the temporary folder can be deleted with its
        // contents.
        if (m_Fault == Fault::FolderWithoutRights)
            QFile::setPermissions(m_Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Undone in reverse order, so the signal is still ignored while the small limit is in
        // force.
        if (m_Fault == Fault::WriteFails) {
            ::setrlimit(RLIMIT_FSIZE, &m_Limit);
            std::signal(SIGXFSZ, m_Previous);
        }
    }
    // A copy would undo the fault a second time, and too early if it died first.
    FaultInForce(const FaultInForce&) = delete;
    FaultInForce& operator=(const FaultInForce&) = delete;

    // False when root could not become nobody, so the fault is not real.
    bool inForce() const { return !m_Root || m_Dropped; }

private:
    static constexpr uid_t Nobody = 65534;
    Fault m_Fault;
    QString m_Folder;
    // Both flags stay false for an ordinary user and for the other faults, and inForce() then
    // returns true.
    bool m_Root = false;
    bool m_Dropped = false;
    rlimit m_Limit{};
    void (*m_Previous)(int) = SIG_DFL;
};

} // namespace

// Lets a test table hold a Fault in a QVariant. The macro must stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Fault)

class TestMonitor : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. If the translation cannot be installed, Qt Test skips them all,
    // instead of each one failing over its Chinese texts.
    void initTestCase() { QVERIFY(Translations::InstallQtTranslation(Languages::Source())); }
    // Runs after each test, even a failed one. The choosers refer to local variables of their test
    // and must not outlive it.
    void cleanup() { FileDialogs::SetChooser({}); }

    void messageBoxButtonInChinese()
    {
        // With no presenter set, Show() opens a real message box, whose button is what this test
        // reads.
        Messages::SetPresenter({});
        QString buttonText;
        QTimer answer;
        // Show() does not return until the box is closed, so the answer has to come from a timer
        // firing inside the box's own event loop. Ticks that find no message box do nothing, and a
        // later one tries again.
        connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                buttonText = box->button(QMessageBox::Ok)->text();
                box->accept();
            }
        });
        answer.start(10);
        Messages::Show(nullptr, QStringLiteral("串口未打开!"), QMessageBox::Information);
        QCOMPARE(buttonText, QStringLiteral("确定"));
    }

    void contextMenuKeepsTheStandardEntries()
    {
        WindowFixture f;
        auto* monitor = f.child<MonitorBox>("txtMonitor");
        const std::unique_ptr<QMenu> menu = monitor->createContextMenu(QPoint(5, 5));
        // The order and the separators are checked too: Qt's entries come first, then the window's
        // own.
        const QStringList expected = {
            "撤消(&U)", "重做(&R)", "-", "剪切(&T)", "复制(&C)", "粘贴(&P)", "删除", "-", "全选", "-", "保存记录…", "清除",
            "-", "整机配置…", "现场配置…",
        };
        QCOMPARE(EntryTexts(*menu), expected);
    }

    void clearEntryDoesWhatClrDoes()
    {
        WindowFixture f;
        f.window->AppendMonitor(QStringLiteral("接收: "));
        const std::unique_ptr<QMenu> menu = f.child<MonitorBox>("txtMonitor")->createContextMenu(QPoint());
        Entry(*menu, QStringLiteral("清除"))->trigger();
        // The same single space that the button Command23 leaves.
        QCOMPARE(f.window->MonitorText(), QStringLiteral(" "));
    }

    // The file holds the monitor's text exactly: CR LF line ends, UTF-8, no byte more. The dialog proposes
    // a name with the time in the documents folder, then in the folder used last.
    void saveWritesTheMonitorText()
    {
        WindowFixture f;
        f.window->AppendMonitor(QStringLiteral("发送: \r\n00 06 00 00 00 01 49 DB"));
        QTemporaryDir folder;
        std::vector<FileDialogs::SaveRequest> requests;
        const QString path = folder.filePath(QStringLiteral("session.log"));
        // Stands in for the file dialog: it records what was proposed and answers with a fixed
        // path.
        FileDialogs::SetChooser([&](const FileDialogs::SaveRequest& request) {
            requests.push_back(request);
            return path;
        });
        QVERIFY(WriteFile(path, QByteArray(4096, 'x'))); // an older, longer file is replaced whole

        SaveFromMenu(f);
        const QByteArray expected = f.window->MonitorText().toUtf8();
        QCOMPARE(FileBytes(path), expected);
        QVERIFY(expected.contains("\r\n00 06 00 00 00 01 49 DB\r\n"));
        // Equal counts mean that no line feed stands without its carriage return.
        QCOMPARE(expected.count('\n'), expected.count("\r\n"));
        QVERIFY(f.messages.empty());

        // The second save shows that the proposed folder has moved from the documents folder to
        // the one just used.
        SaveFromMenu(f);
        QCOMPARE(requests.size(), std::size_t(2));
        QCOMPARE(requests[0].title, QStringLiteral("保存记录"));
        const QRegularExpression name(QStringLiteral("^kt540-\\d{8}-\\d{6}\\.log$"));
        for (const FileDialogs::SaveRequest& request : requests)
            QVERIFY2(name.match(QFileInfo(request.proposedPath).fileName()).hasMatch(), qPrintable(request.proposedPath));
        // Qt returns an empty path if it cannot determine the documents folder; the home folder is
        // then expected.
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documents.isEmpty())
            documents = QDir::homePath();
        QCOMPARE(QFileInfo(requests[0].proposedPath).absolutePath(), QDir(documents).absolutePath());
        QCOMPARE(QFileInfo(requests[1].proposedPath).absolutePath(), QDir(folder.path()).absolutePath());
    }

    void cancelledDialogWritesNothing()
    {
        WindowFixture f;
        int asked = 0;
        FileDialogs::SetChooser([&](const FileDialogs::SaveRequest&) {
            ++asked;
            // An empty path is the answer for a cancelled dialog.
            return QString();
        });
        const QString before = f.window->MonitorText();
        SaveFromMenu(f);
        QCOMPARE(asked, 1);
        QVERIFY(f.messages.empty());
        QCOMPARE(f.window->MonitorText(), before);
    }

    void failedSaveNamesFileAndReason_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("reason");
        // The first two faults strike when the file is created and the third while it is written,
        // hence the different wording. The open bracket is followed by the system's own reason.
        QTest::newRow("folder missing") << Fault::MissingFolder << "无法创建文件 (";
        QTest::newRow("folder without rights") << Fault::FolderWithoutRights << "无法创建文件 (";
        QTest::newRow("disk full midway") << Fault::WriteFails << "写入失败 (";
    }
    // The message names the file and why; the monitor and an existing file stay as they were.
    void failedSaveNamesFileAndReason()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, reason);

        WindowFixture f;
        // The appended text alone takes 32 bytes in UTF-8 with its final CR LF, so it cannot fit
        // within the 16 bytes that WriteFails allows.
        f.window->AppendMonitor(QStringLiteral("接收: \r\n00 03 02 00 05 C4 47"));
        QTemporaryDir root;
        const QString folder = root.filePath(fault == Fault::MissingFolder ? "missing/folder" : "logs");
        QVERIFY(fault == Fault::MissingFolder || QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/session.log");
        QVERIFY(fault == Fault::MissingFolder || WriteFile(path, "old"));
        // QTemporaryDir creates a folder that only its owner may enter. Without this, nobody would
        // be stopped here and not at the folder under test.
        QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                               | QFile::ExeOther);
        FileDialogs::SetChooser([&](const FileDialogs::SaveRequest&) { return path; });
        const QString before = f.window->MonitorText();
        {
            FaultInForce inForce(fault, folder);
            QVERIFY(inForce.inForce());
            SaveFromMenu(f);
        }

        QCOMPARE(f.messages.size(), std::size_t(1));
        const Messages::Message& message = f.messages.front();
        QVERIFY2(message.text.startsWith(QStringLiteral("保存记录失败: ") + path + QStringLiteral("\n") + reason),
                 qPrintable(message.text));
        // An ending of "()" would mean that the system's reason was empty.
        QVERIFY2(message.text.endsWith(u')') && !message.text.endsWith(QStringLiteral("()")), qPrintable(message.text));
        QCOMPARE(message.icon, QMessageBox::Warning);
        QCOMPARE(f.window->MonitorText(), before);
        // The old content must survive even a write that fails midway, so saving directly into the
        // existing file would not pass.
        QCOMPARE(FileBytes(path), QByteArray(fault == Fault::MissingFolder ? "<no file>" : "old"));
        // Hidden files are listed as well, so a temporary file left behind by a failed save is
        // found.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 fault == Fault::MissingFolder ? QStringList() : QStringList{"session.log"});
    }

private:
    static void SaveFromMenu(WindowFixture& f)
    {
        const std::unique_ptr<QMenu> menu = f.child<MonitorBox>("txtMonitor")->createContextMenu(QPoint());
        QAction* save = Entry(*menu, QStringLiteral("保存记录…"));
        // In this helper a failed QVERIFY returns only to the calling test, which then carries on,
        // though the failure is recorded.
        QVERIFY(save);
        // The save runs inside trigger(), while the menu that owns the action still exists, so
        // callers can check the result straight away.
        save->trigger();
    }
};

QTEST_MAIN(TestMonitor)
#include "tst_monitor.moc"
