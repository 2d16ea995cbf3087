// The inventory reader over any bytes: it refuses with a line number and a reason and takes nothing, or
// reads entries whose names are unique and safe as file names, and which, written out again, read back
// the same.
#include <site/inventory.h>

#include <cstdint>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Site::Inventory inventory = Site::ReadInventory(text);
    if (!inventory.error.empty()) {
        if (!inventory.entries.empty() || inventory.error.compare(0, 5, "line ") != 0)
            __builtin_trap();
        return 0;
    }
    std::set<std::string> names;
    std::string written;
    int line = 0;
    for (const Site::InventoryEntry& entry : inventory.entries) {
        if (!Site::SwitchNameProblem(entry.name).empty() || !names.insert(entry.name).second || entry.line <= line)
            __builtin_trap();
        if (entry.name.find('/') != std::string::npos || entry.name.find('\\') != std::string::npos)
            __builtin_trap();
        line = entry.line;
        written += entry.name + " " + PComm::PortAddressText(entry.port);
        if (entry.address)
            written += " address=" + std::to_string(*entry.address);
        written += "\n";
    }
    const Site::Inventory again = Site::ReadInventory(written);
    if (!again.error.empty() || again.entries.size() != inventory.entries.size())
        __builtin_trap();
    for (std::size_t i = 0; i < again.entries.size(); ++i) {
        const auto& a = inventory.entries[i];
        const auto& b = again.entries[i];
        if (a.name != b.name || PComm::PortAddressText(a.port) != PComm::PortAddressText(b.port) || a.address != b.address)
            __builtin_trap();
    }
    return 0;
}
