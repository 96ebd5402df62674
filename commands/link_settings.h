// The four link settings a command talks with, resolved by the core's one
// resolution (link_resolution.h) the way a device block resolves them, with
// whatever the user gave (tool options, Scilab arguments) on top; a value
// outside its range, given or in the settings file, is refused.
#ifndef PEXUCMD_LINK_SETTINGS_H
#define PEXUCMD_LINK_SETTINGS_H

#include "link_resolution.h"
#include "pexu_commands.h"

#include <optional>
#include <string>

namespace pexucmd {

using pexu::kSettingsFile;
using pexu::LinkSettings;

// Values the user gave; each one present overrides the file.
struct LinkOverrides {
    std::optional<int> port, cs, speedfactor, pausefactor, instance;
};

// A setting's instance key: format is one of the table's instance formats.
std::string instanceKey(const char *format, int instance);

// Resolve the settings. A value outside its range is refused: the result is
// empty and problem names the key (or the setting, for a given value).
std::optional<LinkSettings> resolveLinkSettings(const LinkOverrides &given, std::string &problem);

} // namespace pexucmd

#endif /* PEXUCMD_LINK_SETTINGS_H */
