#include "frmmain.h"

// The window's look beyond the .ui file (being built).
void frmMain::ApplyWindowLayout()
{
}
