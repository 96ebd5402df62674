/*
 * The one resolution of the four link settings, for the blocks and the
 * bench commands alike: the fallbacks, then the global keys of the settings
 * file, then the instance keys of the column asked for, then what the user
 * gave. Each key is read in one pass over the file
 * (PEXU_ReadConfigFile_Keys), which tells a missing key from a present one.
 *
 * What a value outside its setting's range does is the caller's policy: a
 * block keeps the value in force and notes every such value (its dialogs
 * would refuse them; the run goes on), a command refuses at the first one
 * (the user is there to mend it).
 *
 * Header-only and internal, without allocation: any C++ code with src/ on
 * its include path resolves through libpexu's exported reader.
 */
#ifndef PEXU_LINK_RESOLUTION_H
#define PEXU_LINK_RESOLUTION_H

#include "pexu_setting_ranges.h"
#include "pexu_settings_keys.h"

#ifndef PEXU_H
#  define PEXU_NO_SCICOS
#endif
#include "pexu.h"

#include <cstdio>

namespace pexu {

/* Port, chip select and bus timing, in the order of LinkSetting. */
struct LinkSettings {
    int port;
    int cs;
    int speedfactor;
    int pausefactor;
};

/* The core's default link (pexu_setting_ranges.h). */
constexpr LinkSettings kFallbackLink = {
    settingRange(kPortSetting).fallback, settingRange(kCsSetting).fallback,
    settingRange(kSpeedfactorSetting).fallback, settingRange(kPausefactorSetting).fallback};

enum class OutOfRange { KeepInForce, Refuse };
enum class InstanceColumn { None, Device, Endpoint };

/* One value the resolution did not take: from a key of the file, or given
 * (key empty). */
struct SettingRefusal {
    char key[kSettingKeyBufferSize];
    int value;
    LinkSetting setting;
};

constexpr int kMaxRefusals = 2 * kLinkSettingCount; /* each global and instance key once */

struct LinkRequest {
    LinkSettings fallback = kFallbackLink;
    InstanceColumn column = InstanceColumn::None;
    int instance = 0;
    /* Given by the user: given[setting] set in the mask, value in values. */
    int givenMask = 0;
    LinkSettings given{};
    OutOfRange policy = OutOfRange::Refuse;
};

struct LinkResolution {
    LinkSettings settings;
    /* KeepInForce: every value not taken, global keys first; Refuse: the one
     * that stopped the resolution (refusals then is 1). */
    int refusals = 0;
    SettingRefusal refused[kMaxRefusals];
};

inline int &settingOf(LinkSettings &link, int setting) {
    int *const fields[kLinkSettingCount] = {&link.port, &link.cs, &link.speedfactor, &link.pausefactor};
    return *fields[setting];
}

inline int settingOf(const LinkSettings &link, int setting) {
    const int fields[kLinkSettingCount] = {link.port, link.cs, link.speedfactor, link.pausefactor};
    return fields[setting];
}

inline LinkResolution resolveLink(const LinkRequest &request) {
    LinkResolution out;
    out.settings = request.fallback;
    // Keys 0..3 the global ones, 4..7 the instance ones, in the order of
    // LinkSetting.
    char keys[2 * kLinkSettingCount][kSettingKeyBufferSize];
    const char *names[2 * kLinkSettingCount];
    int count = 0;
    for (int setting = 0; setting < kLinkSettingCount; ++setting)
        std::snprintf(keys[count++], kSettingKeyBufferSize, "%s", kSettingKeys[setting].global);
    if (request.column != InstanceColumn::None)
        for (int setting = 0; setting < kLinkSettingCount; ++setting) {
            const SettingKeys &k = kSettingKeys[setting];
            std::snprintf(keys[count++], kSettingKeyBufferSize,
                          request.column == InstanceColumn::Device ? k.deviceInstance : k.endpointInstance,
                          request.instance);
        }
    for (int i = 0; i < count; ++i) names[i] = keys[i];
    int values[2 * kLinkSettingCount] = {0}, present[2 * kLinkSettingCount] = {0};
    PEXU_ReadConfigFile_Keys(kSettingsFile, names, count, values, present);

    auto refuse = [&](const char *key, int value, int setting) {
        SettingRefusal &r = out.refused[out.refusals++];
        std::snprintf(r.key, sizeof r.key, "%s", key);
        r.value = value;
        r.setting = static_cast<LinkSetting>(setting);
    };
    if (request.policy == OutOfRange::KeepInForce) {
        // Each level over the one before; a value equal to the one in force
        // is taken as it is.
        for (int i = 0; i < count; ++i) {
            const int setting = i % kLinkSettingCount;
            int &value = settingOf(out.settings, setting);
            if (!present[i] || values[i] == value) continue;
            if (settingRange(static_cast<LinkSetting>(setting)).holds(values[i]))
                value = values[i];
            else
                refuse(keys[i], values[i], setting);
        }
        for (int setting = 0; setting < kLinkSettingCount; ++setting) {
            if (!(request.givenMask & (1 << setting))) continue;
            const int given = settingOf(request.given, setting);
            if (settingRange(static_cast<LinkSetting>(setting)).holds(given))
                settingOf(out.settings, setting) = given;
            else
                refuse("", given, setting);
        }
        return out;
    }
    for (int setting = 0; setting < kLinkSettingCount; ++setting) {
        const SettingRange &range = settingRange(static_cast<LinkSetting>(setting));
        int &value = settingOf(out.settings, setting);
        if (request.givenMask & (1 << setting)) {
            const int given = settingOf(request.given, setting);
            if (!range.holds(given)) return refuse("", given, setting), out;
            value = given;
            continue;
        }
        const int instanceKey = kLinkSettingCount + setting;
        const int taken = instanceKey < count && present[instanceKey] ? instanceKey
                          : present[setting]                          ? setting
                                                                      : -1;
        if (taken < 0) continue; // the fallback holds
        if (!range.holds(values[taken])) return refuse(keys[taken], values[taken], setting), out;
        value = values[taken];
    }
    return out;
}

} // namespace pexu

#endif /* PEXU_LINK_RESOLUTION_H */
