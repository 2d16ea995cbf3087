#include "product.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("kt540-config"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(Product::ApplicationTitle));
    Module1::Main();
    return QApplication::exec();
}
