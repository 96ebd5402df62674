// Every number a command takes, with its range, and the texts that refuse
// one: the same for the tool's options and the toolbox's arguments.
#ifndef PEXUCMD_ARGUMENT_TABLE_H
#define PEXUCMD_ARGUMENT_TABLE_H

#include "bus_wire.h"

#include <string>

namespace pexucmd {

// Bus addressing and the configuration handshake's byte-wide fields.
constexpr int kMaxDevice = pexu::wire::kDevicesPerLine - 1;
constexpr int kMaxEndpoint = pexu::wire::kEndpointsPerDevice - 1;
constexpr int kMaxValue = 0xFFFF;
constexpr int kMaxConfigValue = 0xFF;
// An acknowledgement carries the address in its high byte; for address
// 255 it cannot be told from a device that is not ready or a failed
// reading, so the handshake would report success for a silent device.
constexpr int kMaxConfigAddress = 0xFE;

struct ArgumentRange {
    long long minimum, maximum;
};

// The range of a PEXU_CMD_... argument; false for an unknown one.
bool argumentRange(int argument, ArgumentRange &range);

// The argument's name in texts: "device", "max speedfactor".
const char *argumentName(int argument);

// Empty when value, given as a number (not typed), lies in the argument's
// range; otherwise "device: 99 is outside 0 to 15".
std::string checkValue(int argument, long long value);

// Decimal, or hexadecimal after "0x"; no sign for hex, no octal. False when
// the text is no such number or does not fit in a long long.
bool parseInteger(const std::string &text, long long &value);

// Empty when text is a number within the argument's range (value then
// holds it); otherwise why not, in the words the tool prints.
std::string checkArgument(int argument, const std::string &text, long long &value);

// The same for a watch's rate in readings per second.
std::string checkRate(const std::string &text, double &rate);

// The same for a rate given as a number, in readings per 1000 s.
std::string checkRateMilli(int rateMilli);

// "0.01 to 1000 readings per second", from PEXU_CMD_MIN/MAX_RATE_MILLI.
std::string rateRangeText();

} // namespace pexucmd

#endif /* PEXUCMD_ARGUMENT_TABLE_H */
