// The four link settings a command talks with, resolved the way a device
// block resolves them: built-in fallbacks, then the global keys of the
// settings file, then the instance keys when an instance is named, then
// whatever the user gave (tool options, Scilab arguments). File name and
// keys come from the library's own table (pexu_settings_keys.h).
#ifndef PEXUCMD_LINK_SETTINGS_H
#define PEXUCMD_LINK_SETTINGS_H

#include "pexu_commands.h"
#include "pexu_setting_ranges.h"
#include "pexu_settings_keys.h"

#include <optional>
#include <string>

namespace pexucmd {

using pexu::kSettingsFile;

// Where neither the settings file nor the user says otherwise: the core's
// default link (pexu_setting_ranges.h).
struct LinkSettings {
    int port = pexu::settingRange(pexu::kPortSetting).fallback;
    int cs = pexu::settingRange(pexu::kCsSetting).fallback;
    int speedfactor = pexu::settingRange(pexu::kSpeedfactorSetting).fallback;
    int pausefactor = pexu::settingRange(pexu::kPausefactorSetting).fallback;
};

// Values the user gave; each one present overrides the file.
struct LinkOverrides {
    std::optional<int> port, cs, speedfactor, pausefactor, instance;
};

// The accepted range of a link setting (pexu::LinkSetting), for given
// values and settings-file values alike.
struct SettingRange {
    int minimum, maximum;
};
SettingRange linkSettingRange(int setting);

// A setting's instance key: format is one of the table's instance formats.
std::string instanceKey(const char *format, int instance);

// Resolve the settings. A value outside its range is refused: the result is
// empty and problem names the key (or the setting, for a given value).
std::optional<LinkSettings> resolveLinkSettings(const LinkOverrides &given, std::string &problem);

} // namespace pexucmd

#endif /* PEXUCMD_LINK_SETTINGS_H */
