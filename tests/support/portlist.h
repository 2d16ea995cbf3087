#pragma once
// The window's port list as the tests see and use it. Header only.

#include <QComboBox>
#include <QStringList>
#include <QtTest>

// "COM1=/dev/ttyS0 COM3=/dev/ttyUSB1": the entries and their tooltips, so a failure shows the whole list.
inline QString PortListEntries(const QComboBox& list)
{
    QStringList entries;
    for (int i = 0; i < list.count(); ++i)
        entries << list.itemText(i) + u'=' + list.itemData(i, Qt::ToolTipRole).toString();
    return entries.join(u' ');
}

// Opens the drop-down as the operator does, and closes it again.
inline void OpenDropDown(QComboBox& list)
{
    QTest::mouseClick(&list, Qt::LeftButton);
    list.hidePopup();
}
