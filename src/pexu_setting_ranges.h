/*
 * The values the four link settings may take, and the value each has where
 * neither the user nor a settings file says otherwise (the default link
 * 888/1/10/50), in one place for the blocks (a settings-file value outside
 * its range is not used), the pexu tool (its options and the settings-file
 * values it reads) and the toolbox's dialogs and new blocks. The timing
 * falls back to the presence probe's, so a device that answers a scan also
 * answers with the defaults.
 * A timing factor is a count of status reads per bus cycle: beyond 100000 a
 * single transaction takes seconds on the simulated bus and hours on a real
 * port.
 *
 * The toolbox does not read C++: its macro build writes
 * macros/pexu_setting_ranges.sci from the rows below (buildmacros.sce), so
 * keep each row on one line as {k<Name>Setting, lowest, highest, fallback},
 * in decimal. Header-only and internal: not installed, not part of the public
 * interface; any C++ code with src/ on its include path can use it.
 */
#ifndef PEXU_SETTING_RANGES_H
#define PEXU_SETTING_RANGES_H

#include "pexu_settings_keys.h"

namespace pexu {

struct SettingRange {
    LinkSetting setting;
    int lowest;
    int highest;
    int fallback;
    constexpr bool holds(int value) const { return value >= lowest && value <= highest; }
};

constexpr SettingRange kSettingRanges[kLinkSettingCount] = {
    {kPortSetting, 0, 65535, 888},
    {kCsSetting, 1, 3, 1},
    {kSpeedfactorSetting, 0, 100000, 10},
    {kPausefactorSetting, 0, 100000, 50},
};

constexpr const SettingRange &settingRange(LinkSetting setting) { return kSettingRanges[setting]; }

static_assert(kSettingRanges[kPortSetting].setting == kPortSetting &&
                  kSettingRanges[kCsSetting].setting == kCsSetting &&
                  kSettingRanges[kSpeedfactorSetting].setting == kSpeedfactorSetting &&
                  kSettingRanges[kPausefactorSetting].setting == kPausefactorSetting,
              "one row per setting, in the order of LinkSetting");
static_assert(kSettingRanges[kPortSetting].holds(kSettingRanges[kPortSetting].fallback) &&
                  kSettingRanges[kCsSetting].holds(kSettingRanges[kCsSetting].fallback) &&
                  kSettingRanges[kSpeedfactorSetting].holds(kSettingRanges[kSpeedfactorSetting].fallback) &&
                  kSettingRanges[kPausefactorSetting].holds(kSettingRanges[kPausefactorSetting].fallback),
              "each fallback within its range");

} // namespace pexu

#endif /* PEXU_SETTING_RANGES_H */
