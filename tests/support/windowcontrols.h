#pragma once
// A window's controls reached by their names, as the tests of the windows reach them.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <QtTest>

template <typename T = QWidget>
T* child(const QWidget& window, const QString& name)
{
    return window.findChild<T*>(name);
}

// Clicks the named button; a window without it fails the test.
inline void click(const QWidget& window, const QString& button)
{
    auto* found = child<QPushButton>(window, button);
    QVERIFY2(found, qPrintable(button));
    found->click();
}

// What the named control shows: the text of a text box, or the selected entry of a list ("<none>").
inline QString shown(const QWidget& window, const QString& name)
{
    if (const auto* list = child<QComboBox>(window, name))
        return list->currentIndex() < 0 ? QStringLiteral("<none>") : list->currentText();
    const auto* textBox = child<QLineEdit>(window, name);
    return textBox ? textBox->text() : QStringLiteral("<no control %1>").arg(name);
}

// "name=value": a list gets the entry showing value, a text box gets the text value. False when the
// window has no such control or the list no such entry.
inline bool apply(const QWidget& window, const QStringList& setup)
{
    for (const QString& item : setup) {
        const QString name = item.section('=', 0, 0);
        const QString value = item.section('=', 1);
        if (auto* list = child<QComboBox>(window, name)) {
            const int index = list->findText(value);
            if (index < 0)
                return false;
            list->setCurrentIndex(index);
        } else if (auto* textBox = child<QLineEdit>(window, name)) {
            textBox->setText(value);
        } else {
            return false;
        }
    }
    return true;
}
