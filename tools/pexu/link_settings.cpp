#include "link_settings.h"

#define PEXU_NO_SCICOS
#include "pexu.h"

namespace pexucli {
namespace {

struct SettingField {
    const char *name; // key without the "pexu_" prefix
    int LinkSettings::*resolved;
    std::optional<int> LinkOverrides::*given;
    int minimum, maximum;
};

const SettingField kFields[] = {
    {"port", &LinkSettings::port, &LinkOverrides::port, 0, kMaxPort},
    {"cs", &LinkSettings::cs, &LinkOverrides::cs, kMinCs, kMaxCs},
    {"speedfactor", &LinkSettings::speedfactor, &LinkOverrides::speedfactor, 0, kMaxTimingFactor},
    {"pausefactor", &LinkSettings::pausefactor, &LinkOverrides::pausefactor, 0, kMaxTimingFactor},
};

// The key's value in the settings file, or nothing when the file has no
// entry for it. The reader answers a missing key with the fallback, so two
// different fallbacks tell a missing key from a present one.
std::optional<int> readKey(const std::string &key) {
    const int withZero = PEXU_ReadConfigFile_Int(kSettingsFile, key.c_str(), 0);
    const int withOne = PEXU_ReadConfigFile_Int(kSettingsFile, key.c_str(), 1);
    if (withZero != withOne) return std::nullopt;
    return withZero;
}

} // namespace

std::string globalKey(const char *setting) { return std::string("pexu_") + setting; }

std::string instanceKey(const char *setting, int instance) {
    return globalKey(setting) + std::to_string(instance);
}

std::string endpointInstanceKey(const char *setting, int instance) {
    if (std::string(setting) == "port") return instanceKey(setting, instance);
    return globalKey(setting) + "_" + std::to_string(instance);
}

std::optional<LinkSettings> resolveLinkSettings(const LinkOverrides &given, std::string &problem) {
    LinkSettings settings;
    for (const SettingField &field : kFields) {
        if (const std::optional<int> &explicitValue = given.*field.given) {
            settings.*field.resolved = *explicitValue; // checked by the option itself
            continue;
        }
        std::string sourceKey;
        std::optional<int> value;
        if (given.instance) {
            sourceKey = instanceKey(field.name, *given.instance);
            value = readKey(sourceKey);
        }
        if (!value) {
            sourceKey = globalKey(field.name);
            value = readKey(sourceKey);
        }
        if (!value) continue; // the fallback holds
        if (*value < field.minimum || *value > field.maximum) {
            problem = std::string(kSettingsFile) + ": " + sourceKey + "=" + std::to_string(*value) +
                      " is outside " + std::to_string(field.minimum) + " to " +
                      std::to_string(field.maximum);
            return std::nullopt;
        }
        settings.*field.resolved = *value;
    }
    return settings;
}

} // namespace pexucli
