#pragma once
// The product's names, shared by the splash window and the main window.

namespace Product {

// The maker's web address (in the reserved .example domain: the tool never sends anyone to a site
// that is not ours).
constexpr char MakerWebAddress[] = "www.velmora.example";

// The application's title, shown by message boxes that have no title of their own.
constexpr char ApplicationTitle[] = "KT540 调试软件";

} // namespace Product
