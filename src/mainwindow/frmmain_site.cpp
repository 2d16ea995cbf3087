#include <mainwindow/frmmain.h>

#include <sitewindow/sitewindow.h>
#include "ui_frmmain.h"

#include <scan/ccomm.h>
#include <serial/systemlibrary.h>

#include <QAction>

// The "现场配置" window: opened from the context menus of the window and of the monitor, and by Ctrl+F9.
// It reaches its switches over libraries of its own, never on the port this window has open.

void frmMain::SetupSite()
{
    actSite = new QAction(tr("现场配置…"), this);
    actSite->setObjectName(QStringLiteral("actSite"));
    // Ctrl+F9 beside the "整机配置" window's F9: no standard shortcut of the platforms or the text boxes.
    actSite->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
    actSite->setShortcutContext(Qt::WindowShortcut);
    addAction(actSite);
    connect(actSite, &QAction::triggered, this, [this] { ShowSite(); });
    ui->txtMonitor->addOwnerAction(actSite);
}

frmSite* frmMain::ShowSite()
{
    if (!m_Site) {
        const PComm::LibraryKind kind = PComm::ChosenLibraryKind();
        SiteSupport support{m_Ticks,
                            [this] {
                                // The port list as this window's library numbers it.
                                PComm::PortMap map;
                                for (int number = 1; number <= PComm::MaxMappedPort; ++number)
                                    if (const auto address = m_Library.portAddress(number))
                                        map.emplace(number, *address);
                                return map;
                            },
                            [this]() -> std::optional<PComm::PortAddress> {
                                if (m_Unloaded || !oComm || !oComm->PortOpen())
                                    return std::nullopt;
                                return m_Library.portAddress(oComm->PortNo());
                            },
                            [kind](const PComm::PortMap& map) { return PComm::MakeLibrary(kind, map); }};
        m_Site = std::make_unique<frmSite>(support);
        m_Site->setWindowIcon(windowIcon());
    }
    m_Site->show();
    m_Site->raise();
    m_Site->activateWindow();
    return m_Site.get();
}
