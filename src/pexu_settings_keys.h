/*
 * The settings file's names and keys, in one place for the library and the
 * pexu tool: the file a block or the tool reads, the file the blocks write,
 * and the keys of the four link settings.
 *
 * Each setting has a global key and two instance keys with the instance
 * number in place of %d: the device block's column, and the endpoint
 * block's, whose keys for cs and the timing factors carry an underscore
 * before the number (its port key has none, so pexu_port<N> reaches both
 * kinds). Internal: not installed, not part of the public interface.
 */
#ifndef PEXU_SETTINGS_KEYS_H
#define PEXU_SETTINGS_KEYS_H

namespace pexu {

/* Read by every block's init and by the tool, in the current folder. */
constexpr const char *kSettingsFile = "pexusettings.conf";
/* Written by every block's init with the settings in force. */
constexpr const char *kDefaultsFile = "pexusettings_default.conf";

/* The four link settings, in the order the blocks resolve them, the
 * defaults file lists them and LinkSettings holds them. */
enum LinkSetting { kPortSetting, kCsSetting, kSpeedfactorSetting, kPausefactorSetting, kLinkSettingCount };

struct SettingKeys {
    const char *name;             /* the setting, as options name it */
    const char *global;           /* global key */
    const char *deviceInstance;   /* device block's instance key, %d the instance */
    const char *endpointInstance; /* endpoint block's instance key, %d the instance */
};

constexpr SettingKeys kSettingKeys[kLinkSettingCount] = {
    {"port", "pexu_port", "pexu_port%d", "pexu_port%d"},
    {"cs", "pexu_cs", "pexu_cs%d", "pexu_cs_%d"},
    {"speedfactor", "pexu_speedfactor", "pexu_speedfactor%d", "pexu_speedfactor_%d"},
    {"pausefactor", "pexu_pausefactor", "pexu_pausefactor%d", "pexu_pausefactor_%d"},
};

/* Room for the longest key: "pexu_speedfactor_" and an int in decimal. */
constexpr int kSettingKeyBufferSize = 40;

} // namespace pexu

#endif /* PEXU_SETTINGS_KEYS_H */
