#include <windowkit/messages.h>

#include <windowkit/product.h>

namespace Messages {
namespace {

Presenter& presenter()
{
    static Presenter current;
    return current;
}

Questioner& questioner()
{
    static Questioner current;
    return current;
}

// A box whose window is not on screen yet (the main window's load runs before it is shown) stands on
// its own: a box tied to a hidden window does not count as a window of the program, so the program
// would end under it when the splash, the only other window, closes.
void showModal(QWidget* parent, const Message& message)
{
    QWidget* owner = parent != nullptr && parent->window()->isVisible() ? parent : nullptr;
    QMessageBox box(message.icon, message.title, message.text, QMessageBox::Ok, owner);
    box.exec();
}

bool askModal(QWidget* parent, const Message& message)
{
    QWidget* owner = parent != nullptr && parent->window()->isVisible() ? parent : nullptr;
    QMessageBox box(message.icon, message.title, message.text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

void Show(QWidget* parent, const QString& text, QMessageBox::Icon icon, const QString& title)
{
    const Message message{text, icon, title.isEmpty() ? Product::Title() : title};
    if (presenter())
        presenter()(message);
    else
        showModal(parent, message);
}

void SetPresenter(Presenter newPresenter)
{
    presenter() = std::move(newPresenter);
}

bool Ask(QWidget* parent, const QString& text, const QString& title)
{
    const Message message{text, QMessageBox::Question, title.isEmpty() ? Product::Title() : title};
    if (questioner())
        return questioner()(message);
    return askModal(parent, message);
}

void SetQuestioner(Questioner newQuestioner)
{
    questioner() = std::move(newQuestioner);
}

} // namespace Messages
