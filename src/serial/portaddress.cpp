/*
 * Reads a port's name into a PortAddress and writes an address back as text. ParsePortAddress
 * tries a port number first, then a text with "://", and takes what is left for a device file, so
 * the order of the tests decides what a text means. A bad text gives no address but an error for
 * the operator. Digits are counted before std::stoi sees them, so an overlong number is refused
 * and does not throw.
 */
#include <serial/portaddress.h>

#include <serial/portmap.h>

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <utility>

namespace PComm {
namespace {

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The digits of "16" or "COM16" (any case); nothing for a text that is no port number.
std::optional<std::string> NumberDigits(const std::string& text)
{
    // "COM16" leaves "16". A bare "COM" is too short and "COM1x" leaves a non-digit, so both fall
    // through and are read as device files.
    const bool com = text.size() > 3 && std::equal(text.begin(), text.begin() + 3, "com", [](char a, char b) {
                         return std::tolower(static_cast<unsigned char>(a)) == b;
                     });
    const std::string digits = com ? text.substr(3) : text;
    if (!AllDigits(digits))
        return std::nullopt;
    return digits;
}

ParsedPortAddress Network(const std::string& text, const std::string& scheme, const std::string& rest)
{
    const std::string usage = "'" + text + "': a network port is " + scheme + "://HOST:PORT";
    std::string host;
    std::string port;
    // For "[::1]:4001" the bracket closes at 4: the host is the 3 characters from 1, "::1", and
    // the port starts at 6, "4001".
    if (!rest.empty() && rest.front() == '[') { // [IPv6]:PORT
        const auto close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return {std::nullopt, usage};
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
        // Brackets hold an IPv6 address and nothing else: "[[]" or "[name]" would be written back as
        // another address than the one read.
        if (host.find(':') == std::string::npos)
            return {std::nullopt, usage + " (brackets hold an IPv6 address)"};
    } else {
        const auto colon = rest.rfind(':');
        // The first and last colon must be the same one: in "::1:4001" nothing tells where the
        // address ends and the port begins.
        if (colon == std::string::npos || rest.find(':') != colon)
            return {std::nullopt, usage + " (an IPv6 address goes in brackets)"};
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty() || host.find_first_of("/ []") != std::string::npos || !AllDigits(port) || port.size() > 5)
        return {std::nullopt, usage};
    const int number = std::stoi(port);
    if (number < 1 || number > 65535)
        return {std::nullopt, "'" + text + "': the TCP port must be from 1 to 65535"};
    PortAddress address;
    address.kind = PortAddress::Kind::Network;
    address.scheme = scheme;
    address.host = host;
    address.tcpPort = number;
    return {address, {}};
}

} // namespace

ParsedPortAddress ParsePortAddress(const std::string& text)
{
    if (text.empty())
        return {std::nullopt, "the port is empty (a number such as 16, or a device file)"};
    if (const auto digits = NumberDigits(text)) {
        // More than three digits become 0, which the range test refuses; leading zeros count, so
        // "016" is 16 but "0016" is an error.
        const int number = digits->size() <= 3 ? std::stoi(*digits) : 0;
        if (number < 1 || number > MaxMappedPort)
            return {std::nullopt, "'" + text + "': port numbers go from 1 to " + std::to_string(MaxMappedPort)};
        PortAddress address;
        address.number = number;
        return {address, {}};
    }
    if (const auto separator = text.find("://"); separator != std::string::npos) {
        std::string scheme = text.substr(0, separator);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (scheme == "socket")
            scheme = "tcp";
        if (scheme != "rfc2217" && scheme != "tcp")
            return {std::nullopt, "'" + text + "': no such kind of port (rfc2217://, tcp:// or socket://)"};
        return Network(text, scheme, text.substr(separator + 3));
    }
    // Decoded strictly: a path that is no UTF-8, or one that a lenient decoding would shorten (a byte order
    // mark, a NUL), would name another file than the one given.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString path = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    // ConvertInitialBom keeps a leading byte order mark in the decoded text, where this test can
    // find it; otherwise the decoder would drop it silently.
    if (decoder.hasError() || path.contains(QChar(0)) || path.startsWith(QChar(0xFEFF)))
        return {std::nullopt, "the device file name is no UTF-8 text"};
    PortAddress address;
    address.kind = PortAddress::Kind::Device;
    // A name that starts with ':' is a file in the current folder, not one of Qt's embedded resources,
    // which Qt's file classes would take it for (":/.." would become ".").
    const QString file = path.startsWith(QLatin1Char(':')) ? QStringLiteral("./") + path : path;
    // The working folder counts at the time of parsing. The path is tidied as text only,
    // "/dev//ttyUSB0" to "/dev/ttyUSB0": links are not followed and the file need not exist.
    address.device = QDir::cleanPath(QFileInfo(file).absoluteFilePath()).toStdString();
    return {address, {}};
}

PortAddress DevicePort(std::string path)
{
    PortAddress address;
    address.kind = PortAddress::Kind::Device;
    address.device = std::move(path);
    return address;
}

bool IsNetwork(const PortAddress& address)
{
    return address.kind == PortAddress::Kind::Network;
}

bool operator==(const PortAddress& a, const PortAddress& b)
{
    // Only the fields of the common kind are compared, so whatever the others hold does not
    // matter.
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case PortAddress::Kind::Number:
        return a.number == b.number;
    case PortAddress::Kind::Device:
        return a.device == b.device;
    case PortAddress::Kind::Network:
        break;
    }
    return a.scheme == b.scheme && a.host == b.host && a.tcpPort == b.tcpPort;
}

bool operator!=(const PortAddress& a, const PortAddress& b)
{
    return !(a == b);
}

std::string PortAddressText(const PortAddress& address)
{
    switch (address.kind) {
    case PortAddress::Kind::Number:
        return "COM" + std::to_string(address.number);
    case PortAddress::Kind::Device:
        return address.device;
    case PortAddress::Kind::Network:
        break;
    }
    // The parser lets a colon into a host only from brackets, so a colon here means they must be
    // put back; without them the parser would refuse the text.
    const bool ipv6 = address.host.find(':') != std::string::npos;
    return address.scheme + "://" + (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.tcpPort);
}

} // namespace PComm
