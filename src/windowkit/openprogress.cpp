#include <windowkit/openprogress.h>

#include <QCoreApplication>
#include <QProgressDialog>

OpenProgress::OpenProgress(QWidget* window)
    : QObject(window)
    , m_window(window)
{
}

OpenProgress::~OpenProgress() = default;

bool OpenProgress::Waiting(const QString& port, std::uint32_t elapsedMs)
{
    if (!m_active) {
        m_active = true;
        m_cancelled = false;
    }
    if (!m_dialog && !m_cancelled && elapsedMs >= ShowAfterMs)
        Show(port);
    QCoreApplication::processEvents(m_dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    return m_cancelled;
}

void OpenProgress::Show(const QString& port)
{
    // A busy bar (no steps to count), shown and hidden here alone: none of QProgressDialog's own timing.
    m_dialog = std::make_unique<QProgressDialog>(tr("正在打开串口 %1 …").arg(port), tr("取消"), 0, 0, m_window);
    m_dialog->setObjectName(QStringLiteral("dlgOpenProgress"));
    m_dialog->setWindowTitle(tr("打开串口"));
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(0);
    connect(m_dialog.get(), &QProgressDialog::canceled, this, [this] { m_cancelled = true; });
    m_dialog->show();
}

void OpenProgress::Ended()
{
    m_active = false;
    m_dialog.reset();
}
