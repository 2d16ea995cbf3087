#pragma once
// The "整机配置" window's cells driven as an operator drives them: a port's cell through the editor that the
// table opens for it (as F2 does) and Enter hands in, a switch-wide setting through its own editor.
// Header only: it is used by the window tests, which link the window code.

#include <wholeswitch/wholeswitch.h>
#include <wholeswitch/wholeswitchtable.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QtTest>

namespace WholeSwitchCells {

// Opens the editor of a port's cell; nullptr when the table made none.
inline QWidget* OpenEditor(frmWholeSwitch& window, Device::SettingId id, int port)
{
    PortTableView* view = window.PortTable();
    const QModelIndex cell = window.PortCells()->Cell(id, port);
    view->setCurrentIndex(cell);
    view->edit(cell);
    return view->indexWidget(cell);
}

// Enter in an open editor: the table takes its value and closes it (the delegate does it queued).
inline void HandIn(QWidget* editor)
{
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

inline void Choose(frmWholeSwitch& window, Device::SettingId id, int port, const QString& text)
{
    const bool perPort = Device::SettingOf(id).perPort;
    auto* list = qobject_cast<QComboBox*>(perPort ? OpenEditor(window, id, port) : window.Editor(id));
    QVERIFY2(list, "no list for the cell");
    const int index = list->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    list->setCurrentIndex(index);
    if (perPort)
        HandIn(list);
}

inline void Type(frmWholeSwitch& window, Device::SettingId id, int port, const QString& text)
{
    const bool perPort = Device::SettingOf(id).perPort;
    auto* box = qobject_cast<QLineEdit*>(perPort ? OpenEditor(window, id, port) : window.Editor(id));
    QVERIFY2(box, "no number entry for the cell");
    box->setText(text);
    if (perPort)
        HandIn(box);
    else
        emit box->editingFinished();
}

} // namespace WholeSwitchCells
