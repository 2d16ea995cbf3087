/*
 * Turns rate codes into rates and result codes into the operator's words, and sets an open port's
 * line one setting after the other. ApplyLine passes its values to the library's virtual
 * applyLine, whose plain form here goes on only while each step gives SIO_OK, so settings after a
 * refusal are not tried.
 */
#include <serial/pcomm.h>

#include <serial/global.h>
#include <text/operatortext.h>

#include <cstdlib>

namespace PComm {

long RateOfCode(int baudCode)
{
    // Checked before the table is indexed, so a negative code gives 0 and never becomes a huge
    // index.
    if (baudCode < 0 || baudCode >= static_cast<int>(Global::BaudTable.size()))
        return 0;
    return std::atol(std::string(Global::BaudTable[static_cast<std::size_t>(baudCode)]).c_str());
}

int ApplyLine(SerialLibrary& library, int port, int baudCode, int mode, int flow, int dtr, int rts)
{
    return library.applyLine(port, baudCode, mode, flow, dtr, rts);
}

int SerialLibrary::applyLine(int port, int baudCode, int mode, int flow, int dtr, int rts)
{
    int result = sio_ioctl(port, baudCode, mode);
    if (result == SIO_OK)
        result = sio_flowctrl(port, flow);
    if (result == SIO_OK)
        result = sio_DTR(port, dtr);
    // Either bit of FlowHardware (3) is enough to leave RTS alone; FlowSoftware (12) shares no bit
    // with it, so RTS is still set.
    if (result == SIO_OK && (flow & FlowHardware) == 0)
        result = sio_RTS(port, rts);
    return result;
}

std::string LineModeRefusal(int baudCode, int mode)
{
    return "此系统不支持速率代码 " + std::to_string(baudCode) + " 或线路模式 " + std::to_string(mode);
}

std::string SioErrorText(int code)
{
    switch (code) {
    case SIO_OK:
        return KT540_TRANSLATE_NOOP("PComm", "成功");
    case SIO_BADPORT:
        return KT540_TRANSLATE_NOOP("PComm", "没有这个串口");
    case SIO_NOTOPEN:
        return KT540_TRANSLATE_NOOP("PComm", "串口未打开");
    case SIO_INUSE:
        return KT540_TRANSLATE_NOOP("PComm", "串口已被占用");
    case SIO_NOACCESS:
        return KT540_TRANSLATE_NOOP("PComm", "没有访问权限 (Linux 上请把用户加入 dialout 组后重新登录)");
    case SIO_BADPARM:
        return KT540_TRANSLATE_NOOP("PComm", "串口不支持这些参数");
    case SIO_DEVICEGONE:
        return KT540_TRANSLATE_NOOP("PComm", "设备已断开");
    case SIO_STOPPED:
        return KT540_TRANSLATE_NOOP("PComm", "已取消");
    // SIO_IOERROR ends here too, like a code that has no text of its own.
    default:
        return KT540_TRANSLATE_NOOP("PComm", "串口错误");
    }
}

} // namespace PComm
