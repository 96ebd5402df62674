// Endpoint block: exchanges one value per activation with one endpoint,
// either sending its input (rounded and saturated to 16 bits) or reading the
// endpoint into its output. A device block binds the port library for it.
#include "pexu_block.h"

#include <cstdio>

namespace {

using pexu::LinkSettings;

// ipar after the common head.
constexpr int kIparDevice = 5;
constexpr int kIparEndpoint = 6;
constexpr int kIparDirection = 7;
constexpr int kParameterCount = 8;

// Any other direction makes the block inert.
constexpr int kDirectionToDevice = 1;
constexpr int kDirectionFromDevice = 0;

constexpr double kLargestValue = 65535.0;
constexpr int kReadValue = 0; // what a reading sends

// Round half up and saturate to 0..65535. Not a number fails both bounds
// tests and is sent as 0.
int valueToSend(double input) {
    // A double variable, not extended precision: the largest double below
    // 0.5 must already round up here, as it does in double arithmetic.
    volatile double x = input + 0.5;
    if (!(x >= 0.0)) return 0; // negative, or not a number
    if (x > kLargestValue) return static_cast<int>(kLargestValue);
    return static_cast<int>(x);
}

double *firstElement(void **ports, int count) {
    if (count < 1 || ports == nullptr) return nullptr;
    return static_cast<double *>(ports[0]);
}

int transaction(const scicos_block *block, const LinkSettings &link, int value) {
    return PEXU_Transaction(link.port, link.cs, block->ipar[kIparDevice], block->ipar[kIparEndpoint], value,
                            link.speedfactor, link.pausefactor);
}

void reportFailure(const scicos_block *block) {
    pexu::consoleLine("PEXU-IO-Error: Device %d, EP %d\n", block->ipar[kIparDevice],
                      block->ipar[kIparEndpoint]);
}

// Names of the host's port types other than real double.
struct PortTypeName {
    int type;
    const char *name;
};
constexpr PortTypeName kPortTypeNames[] = {
    {SCSCOMPLEX_N, "complex"}, {SCSINT8_N, "int8"},     {SCSINT16_N, "int16"},   {SCSINT32_N, "int32"},
    {SCSUINT8_N, "uint8"},     {SCSUINT16_N, "uint16"}, {SCSUINT32_N, "uint32"},
};

// One port as the host describes it in the record.
struct PortShape {
    const char *side; // "input" or "output"
    int number;       // from 1
    int rows;
    int cols;
    int type;
};

// "int8", or "of type N" for a type without a name here.
void describeType(int type, char *out, std::size_t size) {
    for (const PortTypeName &known : kPortTypeNames)
        if (known.type == type) {
            std::snprintf(out, size, "%s", known.name);
            return;
        }
    std::snprintf(out, size, "of type %d", type);
}

// The block reads and writes its ports as one double each: a port of
// another type is narrower (an int8 output takes 1 byte of the 8 written)
// and a port without an element has nothing to read or write. The dialog
// never makes such a port; a hand-edited diagram can.
bool holdsOneDouble(const scicos_block *block, const PortShape &port) {
    char problem[64];
    if (port.type != SCSREAL_N) {
        char type[32];
        describeType(port.type, type, sizeof type);
        std::snprintf(problem, sizeof problem, "is %s, not real double", type);
    } else if (port.rows < 1 || port.cols < 1) {
        std::snprintf(problem, sizeof problem, "has no element (%dx%d)", port.rows, port.cols);
    } else {
        return true;
    }
    pexu::consoleLine("PEXU-IO-Error: Device %d, EP %d: %s %d %s\n", block->ipar[kIparDevice],
                      block->ipar[kIparEndpoint], port.side, port.number, problem);
    return false;
}

bool portsHoldOneDouble(scicos_block *block) {
    for (int x = 1; x <= GetNin(block); ++x)
        if (!holdsOneDouble(block, PortShape{"input", x, GetInPortRows(block, x), GetInPortCols(block, x),
                                             GetInType(block, x)}))
            return false;
    for (int x = 1; x <= GetNout(block); ++x)
        if (!holdsOneDouble(block, PortShape{"output", x, GetOutPortRows(block, x), GetOutPortCols(block, x),
                                             GetOutType(block, x)}))
            return false;
    return true;
}

void init(scicos_block *block) {
    if (!pexu::parametersComplete(block, pexu::BlockKind::Endpoint, kParameterCount)) return;
    if (!portsHoldOneDouble(block)) return;
    pexu::SettingRefusals refused;
    pexu::initLinkSettings(block, pexu::BlockKind::Endpoint, refused);
    pexu::reportRefusals(refused);
}

// State update: send the input.
void in(scicos_block *block) {
    const LinkSettings *link = pexu::linkSettingsOf(block);
    if (link == nullptr || block->ipar[kIparDirection] != kDirectionToDevice) return;
    const double *input = firstElement(block->inptr, block->nin);
    if (input == nullptr) return; // the diagram gave the block no input
    if (transaction(block, *link, valueToSend(*input)) == -1) reportFailure(block);
}

// Output update: read the endpoint; a failed reading keeps the last value.
void out(scicos_block *block) {
    const LinkSettings *link = pexu::linkSettingsOf(block);
    if (link == nullptr || block->ipar[kIparDirection] != kDirectionFromDevice) return;
    double *output = firstElement(block->outptr, block->nout);
    if (output == nullptr) return; // the diagram gave the block no output
    const int reading = transaction(block, *link, kReadValue);
    if (reading == -1)
        reportFailure(block);
    else
        *output = static_cast<double>(reading);
}

void end(scicos_block *block) { pexu::releaseLinkSettings(block); }

constexpr pexu::BlockHandlers kHandlers = {init, in, out, end, nullptr};

} // namespace

extern "C" PEXU_API void pexu_ep_fnc(scicos_block *block, int flag) {
    pexu::dispatch(kHandlers, block, flag);
}
