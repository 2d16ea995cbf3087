// The "整机配置" window drawn from the device model: built with one made-up per-port and one made-up
// switch-wide setting (KT540_TEST_EXTRA_SETTINGS), it shows an editor for each, fills it from the switch,
// marks where the table differs from the switch, and writes it.

#include "fakeserial.h"
#include "fakeswitch.h"
#include "wholeswitchcells.h"

#include <wholeswitch/wholeswitch.h>
#include <wholeswitch/wholeswitchtable.h>
#include <windowkit/messages.h>
#include <windowkit/portholder.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using Device::SettingId;

namespace {

#ifndef KT540_TEST_EXTRA_SETTINGS
#error "this test is built with the made-up settings only"
#endif

// A holder whose port is always open on the fake line.
class OpenPort final : public PortHolder
{
public:
    Port LendPort() override
    {
        ++lent;
        return {1, "/dev/ttyFAKE1", {}, 0};
    }
    void TakePortBack() override { ++takenBack; }
    int lent = 0;
    int takenBack = 0;
};

struct Fixture
{
    Fixture()
    {
        Messages::SetPresenter([this](const Messages::Message& m) { messages.push_back(m.text); });
        serial.existingPorts = {1};
        serial.sio_open(1);
        serial.respond = [this](const std::vector<std::uint8_t>& frame) { return sw.Answer(frame); };
        sw.line = &serial;
        for (int port = 0; port < Device::PortCount; ++port)
            sw.regs[Device::RegisterOf(Device::SettingOf(SettingId::TestPortSetting), port)] = static_cast<std::uint16_t>(10 * port);
        sw.regs[Device::RegisterOf(Device::SettingOf(SettingId::TestSwitchSetting), 0)] = 1; // 乙
        window = std::make_unique<frmWholeSwitch>(holder, serial, clock);
        window->SetPause([this](std::uint32_t ms) { clock.Elapse(ms); });
    }
    ~Fixture() { Messages::SetPresenter({}); }

    FakeClock clock;
    FakeSerial serial;
    FakeSwitch sw;
    OpenPort holder;
    QStringList messages;
    std::unique_ptr<frmWholeSwitch> window;
};

} // namespace

class TestExtraSettings : public QObject
{
    Q_OBJECT

private slots:
    // Each made-up setting has its place: a column of the table, an editor with its label beneath it.
    void showsAnEditorForEachSetting()
    {
        Fixture x;
        PortTableModel* cells = x.window->PortCells();
        QStringList headers;
        for (int column = 0; column < cells->columnCount(); ++column)
            headers << cells->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        QVERIFY2(headers.contains(QStringLiteral("测试端口设置")), qPrintable(headers.join(QLatin1Char(','))));
        QCOMPARE(cells->columnCount(), int(Device::PortSettings().size()));

        for (const Device::Setting& setting : Device::SwitchWideSettings()) {
            QWidget* editor = x.window->Editor(setting.id);
            QVERIFY2(editor, setting.name);
            bool labelled = false;
            for (const QLabel* label : x.window->findChildren<QLabel*>())
                labelled |= label->buddy() == editor && label->text() == QString::fromUtf8(setting.label);
            QVERIFY2(labelled, setting.name);
        }
        auto* list = qobject_cast<QComboBox*>(x.window->Editor(SettingId::TestSwitchSetting));
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->itemText(1), QStringLiteral("乙"));
    }

    // Read, changed and written as the others: the difference is marked until the write makes it go.
    void marksAndWritesADifferenceOfEach()
    {
        Fixture x;
        x.window->ReadAll();
        QVERIFY2(x.messages.isEmpty(), qPrintable(x.messages.join(QLatin1Char('\n'))));
        QCOMPARE(x.window->CellText(SettingId::TestPortSetting, 2), QStringLiteral("20"));
        QCOMPARE(x.window->CellText(SettingId::TestSwitchSetting, 0), QStringLiteral("乙"));
        QVERIFY(!x.window->CellDiffers(SettingId::TestPortSetting, 2));
        QVERIFY(!x.window->CellDiffers(SettingId::TestSwitchSetting, 0));

        WholeSwitchCells::Type(*x.window, SettingId::TestPortSetting, 2, QStringLiteral("21"));
        WholeSwitchCells::Choose(*x.window, SettingId::TestSwitchSetting, 0, QStringLiteral("甲"));
        QVERIFY(x.window->CellDiffers(SettingId::TestPortSetting, 2));
        QVERIFY(!x.window->CellDiffers(SettingId::TestPortSetting, 3));
        QVERIFY(x.window->PortCells()->Cell(SettingId::TestPortSetting, 2).data(PortTableModel::DiffersRole).toBool());
        QVERIFY(x.window->CellDiffers(SettingId::TestSwitchSetting, 0));
        QVERIFY(x.window->Editor(SettingId::TestSwitchSetting)->property("differs").toBool());
        QVERIFY(!x.window->Editor(SettingId::WorkMode)->property("differs").toBool());

        x.window->WriteChanges();
        QVERIFY2(x.messages.isEmpty(), qPrintable(x.messages.join(QLatin1Char('\n'))));
        QCOMPARE(x.sw.regs[Device::RegisterOf(Device::SettingOf(SettingId::TestPortSetting), 2)], std::uint16_t(21));
        QCOMPARE(x.sw.regs[Device::RegisterOf(Device::SettingOf(SettingId::TestSwitchSetting), 0)], std::uint16_t(0));
        QVERIFY(!x.window->CellDiffers(SettingId::TestPortSetting, 2));
        QVERIFY(!x.window->Editor(SettingId::TestSwitchSetting)->property("differs").toBool());
        QCOMPARE(x.holder.lent, x.holder.takenBack);
    }
};

QTEST_MAIN(TestExtraSettings)
#include "tst_extrasettings.moc"
