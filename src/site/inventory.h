#pragma once
// A site's switches, one a line, for one command over all of them:
//
//   # name      port                        options
//   pump-1      rfc2217://10.1.2.3:4001
//   pump-2      tcp://10.1.2.3:4002         address=3   # a trailing comment
//   bench       /dev/ttyUSB0
//
// NAME is unique and safe as a file name (a backup is NAME.json); PORT is any port kt540ctl -p takes;
// address=N (0 ... 247) gives the switch's address (default: --address). Blank lines and everything from
// a '#' that begins a word are ignored.

#include <serial/portaddress.h>
#include <text/operatortext.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Site {

struct InventoryEntry
{
    std::string name;
    PComm::PortAddress port;
    std::optional<std::uint8_t> address;
    int line = 0; // 1 for the first line of the file
};

struct Inventory
{
    std::vector<InventoryEntry> entries; // in the file's order
    std::string error;                   // not empty: the first line that cannot be read, and why ("line 3: ...")
    OperatorText::Phrase reason;         // ... the same as a phrase, which the window says in its language
};

// Reads an inventory's text (UTF-8; a byte order mark and CR LF line ends are taken).
Inventory ReadInventory(const std::string& text);

// The inventory's text for these entries, a line each in their order under a heading comment, the columns
// aligned: what ReadInventory reads back as the same names, ports and addresses. Comments and blank lines
// of a file that was read are not kept. An entry that no line could hold (a name SwitchNameProblem refuses,
// a port whose text has a space or a '#') is left out and named in `skipped`.
struct WrittenInventory
{
    std::string text;
    std::vector<std::string> skipped;
};
WrittenInventory WriteInventory(const std::vector<InventoryEntry>& entries);

// Why `name` cannot name a switch, or empty.
std::string SwitchNameProblem(const std::string& name);

// The entries whose names match one of the shell-style patterns of a comma-separated list (*, ? and
// [...]), in order; an error text instead when the list is empty or no name matches it.
struct Limited
{
    std::vector<InventoryEntry> entries;
    std::string error;
};
Limited LimitInventory(const std::vector<InventoryEntry>& entries, const std::string& patterns);

} // namespace Site
