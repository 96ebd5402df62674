// Device block: brings one device up at the start of a simulation (DTN,
// endpoint defaults, device settings) and restores its endpoint defaults at
// the end. It binds the port library at init and releases it at end.
#include "pexu_block.h"

namespace {

using pexu::LinkSettings;

// ipar after the common head.
constexpr int kIparDevice = 5;
constexpr int kIparDtn = 6;
constexpr int kIparFirstSetting = 7;          // configuration address 16
constexpr int kIparFirstEndpointDefault = 15; // endpoint 2
constexpr int kParameterCount = 28;

constexpr int kFirstDefaultEndpoint = 2;
constexpr int kLastDefaultEndpoint = 14;
constexpr int kFirstSettingAddress = 16;
constexpr int kLastSettingAddress = 23;
constexpr int kDtnAddress = 0;
// Writing 1 here makes the device take over the settings just written.
constexpr int kApplySettingsAddress = 2;
constexpr int kApplySettingsValue = 1;

#define PEXU_DETAIL_LINE(text) "              " text "\n"

// One device on the bus as the block's link settings reach it.
struct Device {
    const LinkSettings &link;
    int address;

    int transaction(int endpoint, int value) const {
        return PEXU_Transaction(link.port, link.cs, address, endpoint, value, link.speedfactor,
                                link.pausefactor);
    }
    int configure(int configAddress, int value) const {
        return PEXU_ConfigTransaction(link.port, link.cs, address, configAddress, value, link.speedfactor,
                                      link.pausefactor);
    }
};

struct DefaultsResult {
    bool sent;
    // Failed transactions, counted as the settings stage counts them. The
    // value a device returns for a write is its register's previous content,
    // not an error code: summing the results called a device that kept its
    // registers failed, and let a failure (-1) and a returned 1 cancel.
    int failures;
};

DefaultsResult writeEndpointDefaults(const Device &device, const int *ipar) {
    DefaultsResult result{false, 0};
    for (int endpoint = kFirstDefaultEndpoint; endpoint <= kLastDefaultEndpoint; ++endpoint) {
        const int entry = ipar[kIparFirstEndpointDefault + endpoint - kFirstDefaultEndpoint];
        if (entry < 0) continue; // leaves this endpoint as it is
        if (device.transaction(endpoint, entry) == -1) ++result.failures;
        result.sent = true;
    }
    return result;
}

void sendDtn(const Device &device, int dtn) {
    if (device.configure(kDtnAddress, dtn) == -1)
        pexu::consoleLine(PEXU_DETAIL_LINE("DTN %d ...Error"), dtn);
    else
        pexu::consoleLine(PEXU_DETAIL_LINE("DTN %d"), dtn);
}

void sendSettings(const Device &device, const int *ipar) {
    int failures = 0;
    bool touched = false;
    for (int address = kFirstSettingAddress; address <= kLastSettingAddress; ++address) {
        const int entry = ipar[kIparFirstSetting + address - kFirstSettingAddress];
        if (entry < 0) continue; // leaves this register as it is
        if (device.configure(address, entry) < 0) ++failures;
        touched = true;
    }
    if (!touched) return;
    if (device.configure(kApplySettingsAddress, kApplySettingsValue) < 0) ++failures;
    pexu::consoleLine(failures == 0 ? PEXU_DETAIL_LINE("Settings initialized.")
                                    : PEXU_DETAIL_LINE("Settings initializing ... Error"));
}

void init(scicos_block *block) {
    if (!pexu::parametersComplete(block, pexu::BlockKind::Device, kParameterCount)) return;
    pexu::SettingRefusals refused;
    const LinkSettings *link = pexu::initLinkSettings(block, pexu::BlockKind::Device, refused);
    if (link == nullptr) return;
    const int *ipar = block->ipar;
    const Device device{*link, ipar[kIparDevice]};
    pexu::consoleLine("PEXU-IO-Init: Port %d, CS%d, Device %d\n", link->port, link->cs, device.address);
    pexu::reportRefusals(refused); // under the line that shows the settings in force
    PEXU_Init(link->port);

    const int dtn = ipar[kIparDtn];
    if (dtn > 0) sendDtn(device, dtn);

    const DefaultsResult defaults = writeEndpointDefaults(device, ipar);
    if (defaults.sent)
        pexu::consoleLine(defaults.failures == 0
                              ? PEXU_DETAIL_LINE("Default Endpointvalues initialized.")
                              : PEXU_DETAIL_LINE("Default Endpointvalues initializing ... Error"));

    // Without a DTN the device takes no settings either.
    if (dtn > 0) sendSettings(device, ipar);
}

void in(scicos_block *) {}

void out(scicos_block *) {}

void end(scicos_block *block) {
    const LinkSettings *link = pexu::linkSettingsOf(block);
    if (link == nullptr) return; // init left the block inert
    const int *ipar = block->ipar;
    const Device device{*link, ipar[kIparDevice]};
    // Another device block's end may have released the shared binding:
    // bind afresh for this block's own restore.
    PEXU_Close();
    PEXU_Init(link->port);
    pexu::consoleLine("PEXU-IO-End: Port %d, CS%d, Device %d\n", link->port, link->cs, device.address);

    const DefaultsResult defaults = writeEndpointDefaults(device, ipar);
    if (defaults.sent)
        pexu::consoleLine(defaults.failures == 0
                              ? PEXU_DETAIL_LINE("Default Endpointvalues restored.")
                              : PEXU_DETAIL_LINE("Default Endpointvalues restoring ... Error"));

    PEXU_Close();
    pexu::releaseLinkSettings(block);
}

constexpr pexu::BlockHandlers kHandlers = {init, in, out, end, nullptr};

} // namespace

extern "C" PEXU_API void pexu_dev_fnc(scicos_block *block, int flag) {
    pexu::dispatch(kHandlers, block, flag);
}
