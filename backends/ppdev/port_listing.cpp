#include "port_listing.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pexuport {
namespace {

constexpr const char *kPortPrefix = "parport";
constexpr const char *kNobodyHolds = "none"; // what "devices/active" says when idle
constexpr const char *kPpdevDriverName = "ppdev";

// First line of a small file, without its line end; false when unreadable.
bool readFirstLine(const std::string &path, std::string &line) {
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return false;
    char buffer[256];
    const bool got = std::fgets(buffer, sizeof buffer, file) != nullptr;
    std::fclose(file);
    if (!got) return false;
    buffer[std::strcspn(buffer, "\r\n")] = '\0';
    line = buffer;
    return true;
}

// "parportN" gives N; anything else (the "default" folder) is no port.
bool portNumberOf(const char *name, int &number) {
    const std::size_t prefixLength = std::strlen(kPortPrefix);
    if (std::strncmp(name, kPortPrefix, prefixLength) != 0) return false;
    const char *digits = name + prefixLength;
    if (*digits < '0' || *digits > '9') return false;
    char *end = nullptr;
    const long value = std::strtol(digits, &end, 10);
    if (*end != '\0' || value > 255) return false;
    number = static_cast<int>(value);
    return true;
}

std::vector<std::string> entriesOf(const std::string &folder) {
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string holderIn(const std::string &portFolder) {
    std::string active;
    if (!readFirstLine(portFolder + "/devices/active", active) || active == kNobodyHolds) return "";
    return active;
}

// A port folder, or false when it is not one (no readable base address).
bool readPort(const std::string &portFolder, const char *name, ListedPort &port) {
    int number = 0;
    if (!portNumberOf(name, number)) return false;
    // "base-addr" holds the base and the ECP base, in decimal.
    std::string line;
    if (!readFirstLine(portFolder + "/base-addr", line)) return false;
    char *end = nullptr;
    const unsigned long base = std::strtoul(line.c_str(), &end, 10);
    if (end == line.c_str()) return false;
    port.name = name;
    port.number = number;
    port.base = base;
    for (const std::string &entry : entriesOf(portFolder + "/devices"))
        if (entry != "active") port.drivers.push_back(entry);
    port.holder = holderIn(portFolder);
    return true;
}

std::string fileNameOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

PortListing listPorts(const Kernel &kernel) {
    PortListing listing;
    DIR *dir = opendir(kernel.portListing);
    if (dir == nullptr) return listing;
    closedir(dir);
    listing.listingPresent = true;
    for (const std::string &name : entriesOf(kernel.portListing)) {
        ListedPort port;
        if (readPort(std::string(kernel.portListing) + "/" + name, name.c_str(), port))
            listing.ports.push_back(port);
    }
    std::sort(listing.ports.begin(), listing.ports.end(),
              [](const ListedPort &a, const ListedPort &b) { return a.number < b.number; });
    return listing;
}

const ListedPort *portWithBase(const PortListing &listing, unsigned long base) {
    for (const ListedPort &port : listing.ports)
        if (port.base == base) return &port;
    return nullptr;
}

const ListedPort *portForDevice(const PortListing &listing, const std::string &path) {
    const std::string name = fileNameOf(path);
    for (const ListedPort &port : listing.ports)
        if (port.name == name) return &port;
    return nullptr;
}

bool ppdevLoaded(const Kernel &kernel) {
    // Lines like " 99 ppdev" under "Character devices:".
    std::FILE *file = std::fopen(kernel.characterDrivers, "r");
    if (file == nullptr) return false;
    bool found = false;
    char line[256];
    while (!found && std::fgets(line, sizeof line, file) != nullptr) {
        int major = 0;
        char name[64];
        found = std::sscanf(line, " %d %63s", &major, name) == 2 && std::strcmp(name, kPpdevDriverName) == 0;
    }
    std::fclose(file);
    return found;
}

std::string devicePath(const Kernel &kernel, int number) {
    // snprintf, not std::to_string: the latter brings a unique symbol that
    // would keep the library loaded, and the port claimed, after dlclose.
    char path[512];
    std::snprintf(path, sizeof path, "%s/%s%d", kernel.deviceFolder, kPortPrefix, number);
    return path;
}

std::string currentHolder(const Kernel &kernel, const ListedPort &port) {
    return holderIn(std::string(kernel.portListing) + "/" + port.name);
}

} // namespace pexuport
