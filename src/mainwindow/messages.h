#pragma once
// The one seam through which the windows show message boxes, so that tests can capture them
// instead of blocking on a modal box.

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace Messages {

struct Message
{
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title; // as shown: the application's title when the caller gave none
};

using Presenter = std::function<void(const Message&)>;

// Shows a modal box with an OK button; a box given no title shows the application's title.
void Show(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon,
          const QString& title = QString());

// Replaces the modal box (tests); an empty presenter restores it.
void SetPresenter(Presenter presenter);

} // namespace Messages
