// The four link settings the tool talks with, resolved the way a device
// block resolves them: built-in fallbacks, then the global keys of
// "pexusettings.conf", then the instance keys when an instance is named,
// then whatever was given on the command line.
#pragma once

#include <optional>
#include <string>

namespace pexucli {

constexpr const char *kSettingsFile = "pexusettings.conf";

// Used when neither the settings file nor the command line says otherwise.
// The timing is the presence probe's, so a device that answers a scan also
// answers with the defaults.
constexpr int kFallbackPort = 888;
constexpr int kFallbackCs = 1;
constexpr int kFallbackSpeedfactor = 10;
constexpr int kFallbackPausefactor = 50;

// Accepted ranges, for options and settings-file values alike.
constexpr int kMaxPort = 0xFFFF;
constexpr int kMinCs = 1;
constexpr int kMaxCs = 3;
constexpr int kMaxTimingFactor = 100000;

struct LinkSettings {
    int port = kFallbackPort;
    int cs = kFallbackCs;
    int speedfactor = kFallbackSpeedfactor;
    int pausefactor = kFallbackPausefactor;
};

// Values given on the command line; each one present overrides the file.
struct LinkOverrides {
    std::optional<int> port, cs, speedfactor, pausefactor, instance;
};

// Settings keys of one setting: global, and for an instance number.
std::string globalKey(const char *setting);
std::string instanceKey(const char *setting, int instance);
// The endpoint block's instance key (an underscore before the number; its
// port key has none).
std::string endpointInstanceKey(const char *setting, int instance);

// Resolve the settings. A value taken from the file that lies outside its
// range is refused: the result is empty and problem names the key.
std::optional<LinkSettings> resolveLinkSettings(const LinkOverrides &given, std::string &problem);

} // namespace pexucli
