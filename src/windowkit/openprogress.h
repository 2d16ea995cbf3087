#pragma once
// While the main window opens a port that keeps it waiting (a device server's: its name, connection and
// negotiation take up to seconds), the window's events go on, so that it repaints and its timers run;
// from ShowAfterMs on a small modal dialog names the port being opened and offers to cancel. Until the
// dialog shows, the operator's input waits, as it waits for a window that is busy; after, it goes to the
// dialog alone. Nothing else touches the port meanwhile.
//
// It serves cComm::OpenWait: Waiting from each wait of the open, Ended after it.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class QProgressDialog;
class QWidget;

class OpenProgress : public QObject
{
    Q_OBJECT

public:
    static constexpr std::uint32_t ShowAfterMs = 300;

    explicit OpenProgress(QWidget* window);
    ~OpenProgress() override;

    // The open of `port` ("COM17 (rfc2217://10.1.2.3:4001)") has waited elapsedMs: runs the events that
    // are due, shows the dialog when it is time; true once the open is to end.
    bool Waiting(const QString& port, std::uint32_t elapsedMs);
    // The open has ended, however: the dialog goes.
    void Ended();
    // Whether an open is waiting now.
    bool Active() const { return m_active; }
    // Ends the open at its next wait (the window is being closed).
    void Cancel() { m_cancelled = true; }
    // The dialog while it shows, else null.
    QProgressDialog* Dialog() const { return m_dialog.get(); }

private:
    void Show(const QString& port);

    QWidget* m_window;
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_active = false;
    bool m_cancelled = false;
};
