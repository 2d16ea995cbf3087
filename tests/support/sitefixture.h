#pragma once
// A site window over a fixed port list and the system's serial libraries, with its message boxes
// captured, for the site window's tests. Header only: the tests that use it link the window code.

#include <windowkit/filedialogs.h>
#include <windowkit/messages.h>
#include <sitewindow/sitewindow.h>

#include <platform/tickcount.h>
#include <serial/portaddress.h>
#include <serial/systemlibrary.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

inline Site::InventoryEntry Entry(const std::string& name, const std::string& port)
{
    Site::InventoryEntry entry;
    entry.name = name;
    entry.port = *PComm::ParsePortAddress(port).address;
    return entry;
}

// A site window over a fixed port list, with its message boxes captured.
struct SiteFixture
{
    explicit SiteFixture(PComm::PortMap ports = {{1, PComm::DevicePort("/dev/fake1")}},
                         std::optional<PComm::PortAddress> held = std::nullopt)
        : map(std::move(ports))
        , heldPort(std::move(held))
    {
        Messages::SetPresenter([this](const Messages::Message& m) { messages.push_back(m); });
        site = std::make_unique<frmSite>(SiteSupport{SystemTicks(), [this] { return map; }, [this] { return heldPort; },
                                                     [](const PComm::PortMap& m) {
                                                         ++made();
                                                         return PComm::MakeLibrary(PComm::ChosenLibraryKind(), m);
                                                     }});
    }
    ~SiteFixture()
    {
        site.reset();
        Messages::SetPresenter({});
        FileDialogs::SetOpenChooser({});
        FileDialogs::SetChooser({});
        SiteDialogs::SetFolderChooser({});
    }
    static int& made()
    {
        static int count = 0;
        return count;
    }
    QString Cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return site->Model()->data(site->Model()->index(row, column), role).toString();
    }

    PComm::PortMap map;
    std::optional<PComm::PortAddress> heldPort;
    std::vector<Messages::Message> messages;
    std::unique_ptr<frmSite> site;
};
