#pragma once
// How a port is named, wherever it is named (kt540ctl -p, an item of KT540_PORTS): parsed here and
// nowhere else.
//   16, COM16        a port number, as the window numbers them (1 ... MaxMappedPort)
//   /dev/ttyUSB0     a device file; a relative path is taken from the working folder
//   rfc2217://HOST:PORT, tcp://HOST:PORT (socket:// is tcp://)
//                    a serial port on a device server on the network, IPv6 literals in brackets
// The parsed address is what travels: a port map holds addresses, a port is found by its address, and the
// library tells a device server's port by it (SerialLibrary::isNetworkPort).

#include <optional>
#include <string>

namespace PComm {

struct PortAddress
{
    enum class Kind { Number, Device, Network };
    Kind kind = Kind::Number;
    int number = 0;      // Number
    std::string device;  // Device: a whole path
    std::string scheme;  // Network: "rfc2217" or "tcp"
    std::string host;    // Network: a name or an address (an IPv6 one without its brackets)
    int tcpPort = 0;     // Network: 1 ... 65535
};

struct ParsedPortAddress
{
    std::optional<PortAddress> address;
    std::string error; // why the text names no port
};

ParsedPortAddress ParsePortAddress(const std::string& text);

// A device file, named as given (a port map's entry keeps the path its item or the system wrote).
PortAddress DevicePort(std::string path);

// Whether a port is a device server's on the network.
bool IsNetwork(const PortAddress& address);

// The same port: the same kind and the same number, path or server's port (a network port's host as
// written, its scheme as the parser writes it).
bool operator==(const PortAddress& a, const PortAddress& b);
bool operator!=(const PortAddress& a, const PortAddress& b);

// The port as a person writes it: "COM16", the device file, "rfc2217://[::1]:4001".
std::string PortAddressText(const PortAddress& address);

} // namespace PComm
