#include "frmmain.h"
#include "product.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(Product::ApplicationTitle));
    frmMain window;
    window.show();
    return QApplication::exec();
}
