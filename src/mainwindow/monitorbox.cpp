#include <mainwindow/monitorbox.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The newest lines stay blocks of their own (the view and the caret are there); older ones are gathered.
constexpr int NewestLines = 1000;
constexpr int GatheredLines = 1000;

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
    m_gathered = 0;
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
    if (document()->blockCount() - m_gathered >= NewestLines + GatheredLines)
        gatherOldLines();
}

// The oldest lines not yet gathered become one block: the same characters, a line separator where a
// block ended, so every position in the pane stays where it was. The block is laid out at once, so that
// the scroll bar keeps counting its lines, and its layout is let go until it is shown.
void MonitorBox::gatherOldLines()
{
    QTextDocument* doc = document();
    const QTextBlock first = doc->findBlockByNumber(m_gathered);
    const QTextBlock last = doc->findBlockByNumber(m_gathered + GatheredLines - 1);
    if (!first.isValid() || !last.isValid())
        return;
    m_writing = true;
    QTextCursor range(doc);
    range.setPosition(first.position());
    range.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    QString lines = range.selectedText();
    lines.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
    // Removed, then inserted, in one edit: a selection replaced by insertText keeps the old pieces.
    range.beginEditBlock();
    range.removeSelectedText();
    range.insertText(lines);
    range.endEditBlock();
    m_writing = false;
    layOut(doc->findBlockByNumber(m_gathered));
    ++m_gathered;
}

// The pane counts the lines of a block that it has not laid out as one; a gathered block is laid out to
// count its lines, and its layout let go until the block is shown.
void MonitorBox::layOut(QTextBlock gathered)
{
    if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout()))
        layout->ensureBlockLayout(gathered);
    gathered.clearLayout();
}

// A new width or font lays the whole pane out afresh, counting every block as one line until shown.
void MonitorBox::layOutGathered()
{
    QTextBlock block = document()->firstBlock();
    for (int i = 0; i < m_gathered && block.isValid(); ++i, block = block.next())
        layOut(block);
}

void MonitorBox::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    layOutGathered();
}

void MonitorBox::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        layOutGathered();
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
    if (!m_ownerActions.isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_ownerActions);
    }
    return menu;
}

void MonitorBox::addOwnerAction(QAction* action)
{
    m_ownerActions.append(action);
}

void MonitorBox::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu = createContextMenu(event->pos());
    menu->exec(event->globalPos());
}
