#include "frmmain.h"

#include <QTimer>

// The reply hand-over and decoder (being built).
void frmMain::oComm_OnComm()
{
}

void frmMain::Timer1_Timer()
{
    Timer1->stop();
}

void frmMain::ParseReply()
{
}

void frmMain::byte_to_Integer(float& Nums, std::uint8_t high, std::uint8_t low)
{
    int v = high * 256 + low;
    if (high >= 0x80)
        v -= 65536;
    Nums = static_cast<float>(v);
}
