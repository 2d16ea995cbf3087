#include <mainwindow/monitorbox.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The document keeps a line break as a block separator; shown text and written text differ only there.
QString toShown(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

} // namespace

MonitorBox::MonitorBox(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setUndoRedoEnabled(false);
    connect(document(), &QTextDocument::contentsChange, this, &MonitorBox::onContentsChange);
}

QString MonitorBox::text() const
{
    if (m_textStale) {
        // The operator edited the pane by hand: what it shows is now the text.
        m_text = toPlainText();
        m_text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        m_textStale = false;
    }
    return m_text;
}

void MonitorBox::setText(const QString& text)
{
    m_writing = true;
    m_text = text;
    m_textStale = false;
    setPlainText(toShown(text));
    m_writing = false;
}

void MonitorBox::appendText(const QString& text)
{
    if (m_textStale)
        this->text();
    m_text += text;
    insertAtEnd(text);
}

void MonitorBox::insertAtEnd(const QString& text)
{
    m_writing = true;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(toShown(text));
    m_writing = false;
    setTextCursor(cursor);
    ensureCursorVisible();
}

void MonitorBox::onContentsChange(int, int, int)
{
    if (!m_writing)
        m_textStale = true;
}

std::unique_ptr<QMenu> MonitorBox::createContextMenu(const QPoint& position)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(position));
    menu->addSeparator();
    menu->addAction(tr("保存记录…"), this, &MonitorBox::saveRequested);
    menu->addAction(tr("清除"), this, &MonitorBox::clearRequested);
    if (m_ownerAction) {
        menu->addSeparator();
        menu->addAction(m_ownerAction);
    }
    return menu;
}

void MonitorBox::addOwnerAction(QAction* action)
{
    m_ownerAction = action;
}

void MonitorBox::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu = createContextMenu(event->pos());
    menu->exec(event->globalPos());
}
