#include <mainwindow/messages.h>

#include <mainwindow/product.h>

namespace Messages {
namespace {

Presenter& presenter()
{
    static Presenter current;
    return current;
}

void showModal(QWidget* parent, const Message& message)
{
    QMessageBox box(message.icon, message.title, message.text, QMessageBox::Ok, parent);
    box.exec();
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

} // namespace Messages
