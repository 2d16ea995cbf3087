#include "frmmain.h"

#include <scan/cautocomm.h>

// The port and baud scan (being built).
void frmMain::SetupScan()
{
}

void frmMain::ReleaseScanner()
{
    oAC.reset();
}
