#pragma once
// The product's names, shared by the splash window and the main window.

#include <QCoreApplication>
#include <QString>

namespace Product {

// The maker's web address (in the reserved .example domain: the tool never sends anyone to a site
// that is not ours).
constexpr char MakerWebAddress[] = "www.velmora.example";

// The application's title, shown by message boxes that have no title of their own: a source text,
// see Title().
constexpr char ApplicationTitle[] = QT_TRANSLATE_NOOP("Product", "KT540 调试软件");

// The application's title in the operator's language.
inline QString Title()
{
    return QCoreApplication::translate("Product", ApplicationTitle);
}

} // namespace Product
