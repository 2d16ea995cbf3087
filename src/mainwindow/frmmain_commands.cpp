#include "frmmain.h"

// The Read, Set and ALL SET buttons (being built).
void frmMain::SetupCommands()
{
}
