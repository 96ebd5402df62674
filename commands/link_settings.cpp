/*
 * Turns the values a user gave into a request to the core's resolveLink and hands back either the
 * four link settings or one problem text. Of several refusals, only the first is told.
 */
#include "link_settings.h"

#include <cstdio>

namespace pexucmd {

std::string instanceKey(const char *format, int instance) {
    char key[pexu::kSettingKeyBufferSize];
    std::snprintf(key, sizeof key, format, instance);
    return key;
}

std::optional<LinkSettings> resolveLinkSettings(const LinkOverrides &given, std::string &problem) {
    pexu::LinkRequest request;
    // The order must match the core's setting numbers, as the index also picks the bit: cs and
    // pausefactor given make 2 + 8 = 10.
    const std::optional<int> *values[pexu::kLinkSettingCount] = {&given.port, &given.cs, &given.speedfactor,
                                                                 &given.pausefactor};
    for (int setting = 0; setting < pexu::kLinkSettingCount; ++setting) {
        if (!*values[setting]) continue;
        request.givenMask |= 1 << setting;
        pexu::settingOf(request.given, setting) = **values[setting];
    }
    if (given.instance) {
        request.column = pexu::InstanceColumn::Device;
        request.instance = *given.instance;
    }
    request.policy = pexu::OutOfRange::Refuse;
    const pexu::LinkResolution resolved = pexu::resolveLink(request);
    if (resolved.refusals == 0) return resolved.settings;
    const pexu::SettingRefusal &refusal = resolved.refused[0];
    const pexu::SettingRange &range = pexu::settingRange(refusal.setting);
    const std::string outside = std::to_string(refusal.value) + " is outside " +
                                std::to_string(range.lowest) + " to " + std::to_string(range.highest);
    // An empty key marks a value the user gave, so the setting is named; otherwise the settings
    // file and its key are.
    problem = refusal.key[0] == '\0' ? std::string(pexu::kSettingKeys[refusal.setting].name) + ": " + outside
                                     : std::string(kSettingsFile) + ": " + refusal.key + "=" + outside;
    return std::nullopt;
}

} // namespace pexucmd
