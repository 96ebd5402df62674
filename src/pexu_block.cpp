// Flag dispatch, link-settings resolution and console lines of both blocks.
#include "pexu_block.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib> // before the host's C headers below, which include <stdlib.h>

// The host supplies its allocator when it loads the library (on Windows
// through LibScilab.dll's delay-loaded import); its headers declare it for C.
extern "C" {
#include <scicos_free.h>
#include <scicos_malloc.h>
}

// On ELF platforms the references are weak, so that programs linking
// libpexu for its bus and settings functions alone, without a host, still
// link and load. A block in such a process finds no allocator and stays
// inert, as when the allocator fails.
#if defined(__ELF__)
#pragma weak scicos_malloc
#pragma weak scicos_free
#elif defined(_WIN32)
// Lean: the full <windows.h> after the host's headers (scicos_block4.h
// defines GetState) breaks its COM declarations.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace pexu {
namespace {

// Where each setting lands in the record and which ipar entry is its
// fallback, in the order of the key table.
struct SettingSlot {
    int LinkSettings::*field;
    int fallbackIndex;
};

constexpr SettingSlot kSettingSlots[kLinkSettingCount] = {
    {&LinkSettings::port, kIparPort},
    {&LinkSettings::cs, kIparCs},
    {&LinkSettings::speedfactor, kIparSpeedfactor},
    {&LinkSettings::pausefactor, kIparPausefactor},
};

bool hostAllocatorPresent() {
#if defined(__ELF__)
    return &scicos_malloc != nullptr && &scicos_free != nullptr;
#elif defined(_WIN32)
    // libpexu.dll takes the allocator through a delay-loaded import: its
    // first call loads LibScilab.dll and, where there is none, raises an
    // exception that ends the process. A host has that DLL loaded already.
    // A program built with these objects in its own image (the tests)
    // supplies the allocator itself.
    static const char inThisImage = 0;
    HMODULE image = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       &inThisImage, &image);
    return image == GetModuleHandleA(nullptr) || GetModuleHandleA("LibScilab.dll") != nullptr;
#else
    return true;
#endif
}

void *allocateFromHost(std::size_t size) {
    return hostAllocatorPresent() ? scicos_malloc(size) : nullptr;
}

const char *kindName(BlockKind kind) { return kind == BlockKind::Device ? "Device" : "Endpoint"; }

void resolve(LinkSettings &settings, const int *ipar, BlockKind kind) {
    const int instance = ipar[kIparInstance];
    for (int setting = 0; setting < kLinkSettingCount; ++setting) {
        const SettingSlot &slot = kSettingSlots[setting];
        settings.*slot.field = PEXU_ReadConfigFile_Int(kSettingsFile, kSettingKeys[setting].global,
                                                       ipar[slot.fallbackIndex]);
    }
    // Instance keys fall back on the global result, so each one overrides
    // only the setting it names.
    for (int setting = 0; setting < kLinkSettingCount; ++setting) {
        const SettingKeys &keys = kSettingKeys[setting];
        char key[kSettingKeyBufferSize];
        std::snprintf(key, sizeof key,
                      kind == BlockKind::Device ? keys.deviceInstance : keys.endpointInstance,
                      instance);
        int &value = settings.*kSettingSlots[setting].field;
        value = PEXU_ReadConfigFile_Int(kSettingsFile, key, value);
    }
    char suffix[kSettingKeyBufferSize];
    std::snprintf(suffix, sizeof suffix, "%d", instance);
    PEXU_WriteConfigFile(kDefaultsFile, suffix, settings.port, settings.cs, settings.speedfactor,
                         settings.pausefactor);
}

} // namespace

void dispatch(const BlockHandlers &handlers, scicos_block *block, int flag) {
    switch (flag) {
    case OutputUpdate: handlers.out(block); break;
    case StateUpdate: handlers.in(block); break;
    case Initialization: handlers.init(block); break;
    case Ending: handlers.end(block); break;
    default: break;
    }
}

LinkSettings *initLinkSettings(scicos_block *block, BlockKind kind, int parameterCount) {
    block->work[0] = nullptr;
    // Reading past the host's vector would take garbage for addresses and
    // values; such a block does nothing for the rest of the run.
    if (block->nipar < parameterCount) {
        consoleLine("PEXU-IO-Error: %s block parameters too short (%d integers, %d needed)\n",
                    kindName(kind), block->nipar, parameterCount);
        return nullptr;
    }
    auto *settings = static_cast<LinkSettings *>(allocateFromHost(sizeof(LinkSettings)));
    if (settings == nullptr) {
        consoleLine("PEXU-IO-Error: %s block got no memory from the host for its link settings\n",
                    kindName(kind));
        return nullptr;
    }
    block->work[0] = settings;
    resolve(*settings, block->ipar, kind);
    return settings;
}

LinkSettings *linkSettingsOf(const scicos_block *block) {
    return static_cast<LinkSettings *>(block->work[0]);
}

void releaseLinkSettings(scicos_block *block) {
    if (block->work[0] == nullptr) return;
    scicos_free(block->work[0]);
    block->work[0] = nullptr;
}

void consoleLine(const char *format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

} // namespace pexu
