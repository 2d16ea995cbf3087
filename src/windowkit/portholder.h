#pragma once
// What the "整机配置" window needs of the window that holds its port: a port for each piece of its work, and
// the port given back when the work ends. The main window lends the port it has open; a switch of the
// site opens one for the work.

#include <QString>

#include <cstdint>
#include <string>

class PortHolder
{
public:
    struct Port
    {
        int number = 0;      // 0: none to lend
        std::string device;  // the device file, or a device server's address
        QString refusal;     // with no number: why not, in the window's words
        std::uint8_t address = 0; // the switch's Modbus address there: 0, as the main window's frames, unless the holder knows it
    };

    virtual ~PortHolder() = default;
    // A port for one piece of work, or why there is none now. The holder's own use of it (its reading, its
    // controls) pauses until TakePortBack.
    virtual Port LendPort() = 0;
    // The work has ended (called only after a port was lent): the holder's own use of the port goes on, and
    // so notices a device that went away meanwhile, or what it opened for the work is closed.
    virtual void TakePortBack() = 0;
};
