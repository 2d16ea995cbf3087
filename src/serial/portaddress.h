#pragma once
// How a port is named, wherever it is named (kt540ctl -p, an item of KT540_PORTS): parsed here and
// nowhere else.
//   16, COM16        a port number, as the window numbers them (1 ... MaxMappedPort)
//   /dev/ttyUSB0     a device file; a relative path is taken from the working folder
//   rfc2217://HOST:PORT, tcp://HOST:PORT (socket:// is tcp://)
//                    a serial port on a device server on the network, IPv6 literals in brackets
// A network port stands in a port map under its address as PortAddressText writes it; the network
// library (networkserial.h) reaches it.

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

// The port as a person writes it: "COM16", the device file, "rfc2217://[::1]:4001".
std::string PortAddressText(const PortAddress& address);

// The device server's port that a port map's entry names, or none (a device file).
std::optional<PortAddress> NetworkPortOf(const std::string& mapEntry);

} // namespace PComm
