#pragma once
// The monitor pane: a multi-line text box whose text reads exactly as it was written, line breaks
// (CR LF) included, and to which a line is added at the cost of that line, not of the whole text.
//
// It keeps every line for the whole session, in little more than the text's own size: a text block of the
// pane costs far more than its line (some 700 bytes), so all but the newest lines are gathered, a thousand
// at a time, into one block each, their line breaks kept as line separators. The pane shows, scrolls,
// selects and copies them as before; only its record of the written text says CR LF.

#include <QList>
#include <QPlainTextEdit>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QTextBlock;

class MonitorBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MonitorBox(QWidget* parent = nullptr);

    // The whole text, with the line breaks as written (CR LF).
    QString text() const;
    void setText(const QString& text);
    // Adds text at the end and puts the caret there, so that the last line is in view.
    void appendText(const QString& text);

    // The context menu: the standard entries of a text box, then "保存记录…" and "清除", which ask the
    // owner to save or clear the monitor.
    std::unique_ptr<QMenu> createContextMenu(const QPoint& position);
    // An entry of the owner's, shown after those two (each in the order added).
    void addOwnerAction(QAction* action);

signals:
    void saveRequested();
    void clearRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void insertAtEnd(const QString& text);
    void gatherOldLines();
    void layOut(QTextBlock gathered);
    void layOutGathered();
    void onContentsChange(int position, int removed, int added);

    QList<QAction*> m_ownerActions;
    mutable QString m_text;
    mutable bool m_textStale = false;
    bool m_writing = false;
    int m_gathered = 0; // blocks at the start that each hold a thousand gathered lines
};
