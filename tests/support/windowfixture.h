#pragma once
// A main window over the fake serial library and clock, with its message boxes captured.
// Header only: it is used by the window tests, which link the window code.

#include "fakeserial.h"
#include "windowcontrols.h"

#include <windowkit/appsettings.h>
#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

struct WindowFixture
{
    // Ports that exist on the fake library; settingsText, when given, is the saved "ComPort" value.
    explicit WindowFixture(std::set<int> ports = {1}, const QString* settingsText = nullptr)
    {
        Start(settingsText, [&] { serial.existingPorts = std::move(ports); });
    }
    // The device files the system reports at the start, numbered as the real library numbers them.
    struct Devices
    {
        QStringList paths;
    };
    explicit WindowFixture(const Devices& devices)
    {
        Start(nullptr, [&] {
            serial.detected = devices.paths;
            serial.refreshPorts();
            serial.ClearLog();
        });
    }
    ~WindowFixture()
    {
        window.reset();
        Messages::SetPresenter({});
    }

    void Start(const QString* settingsText, const std::function<void()>& makePorts)
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        if (settingsText)
            SaveComPort(*settingsText);
        Messages::SetPresenter([this](const Messages::Message& m) { messages.push_back(m); });
        makePorts();
        window = std::make_unique<frmMain>(serial, clock);
    }

    template <typename T = QWidget>
    T* child(const char* name) const
    {
        return ::child<T>(*window, QString::fromLatin1(name));
    }

    // Selects the entry of the port list and clicks Open.
    void OpenPort(int index = 0)
    {
        child<QComboBox>("ComboPort")->setCurrentIndex(index);
        child<QPushButton>("cmdOpenPort")->click();
        serial.ClearLog();
    }

    static void SaveComPort(const QString& value) { AppSettings::SaveComPort(value); }
    static QString SavedComPort() { return AppSettings::ReadComPort(QStringLiteral("<none>")); }

    QTemporaryDir settingsDir;
    FakeSerial serial;
    FakeClock clock;
    std::vector<Messages::Message> messages;
    std::unique_ptr<frmMain> window;
};
