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

// The operator's answer to a question: true for Yes.
using Questioner = std::function<bool(const Message&)>;

// Asks a question in a modal box with Yes and No, No the default (Escape answers it too); a question given
// no title shows the application's title.
bool Ask(QWidget* parent, const QString& text, const QString& title = QString());

// Replaces the question's box (tests); an empty questioner restores it.
void SetQuestioner(Questioner questioner);

} // namespace Messages
