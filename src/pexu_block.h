// The frame both Scicos blocks share: flag dispatch, the common head of their
// integer parameters, the link settings each block owns, and console lines.
// Internal to the library; the host sees only pexu_dev_fnc and pexu_ep_fnc.
#ifndef PEXU_BLOCK_H
#define PEXU_BLOCK_H

#include "host.h"
#include "pexu.h"
#include "link_resolution.h"
#include "pexu_settings_keys.h"

namespace pexu {

// Port, chip select and bus timing one block talks with (LinkSettings of
// link_resolution.h): one record per block, from the host allocator, held
// in work[0] from init to end.

// Common head of ipar, the same in both blocks: the fallbacks of the four
// link settings and the instance number that picks the settings file's
// instance keys and suffixes the defaults file's keys.
constexpr int kIparPort = 0;
constexpr int kIparCs = 1;
constexpr int kIparSpeedfactor = 2;
constexpr int kIparPausefactor = 3;
constexpr int kIparInstance = 4;

// The two blocks read their instance keys from different columns of the
// settings file.
enum class BlockKind { Device, Endpoint };

// Per-flag handlers of one block kind.
struct BlockHandlers {
    void (*init)(scicos_block *block);
    void (*in)(scicos_block *block);
    void (*out)(scicos_block *block);
    void (*end)(scicos_block *block);
    void (*events)(scicos_block *block); // null: a block without event outputs
};

// Hand one host call to its handler: flag 1 out, 2 in, 3 events, 4 init,
// 5 end; any other flag returns at once.
void dispatch(const BlockHandlers &handlers, scicos_block *block, int flag);

// The first thing every init does: clears work[0] and checks that ipar
// holds at least parameterCount entries. When it is too short, prints one
// error line and returns false: the block then stays inert.
bool parametersComplete(scicos_block *block, BlockKind kind, int parameterCount);

// The settings-file values a resolution did not use because they lie
// outside their setting's range.
using SettingRefusals = LinkResolution;

// After the block's checks: allocates the block's record into work[0],
// resolves it from ipar and the settings file, and writes the defaults
// file. A file value outside its range is not used (the value in force
// stays) and lands in refused. When the host has no allocator or it fails,
// prints one error line, leaves work[0] null and returns null: the block
// then stays inert.
LinkSettings *initLinkSettings(scicos_block *block, BlockKind kind, SettingRefusals &refused);

// One detail line per refused value, naming the file, the key, the value
// and the range.
void reportRefusals(const SettingRefusals &refused);

// The record init left in work[0]; null while the block is inert.
LinkSettings *linkSettingsOf(const scicos_block *block);

// Free the record of work[0], if any, and clear the slot.
void releaseLinkSettings(scicos_block *block);

// Print one console line on standard output and flush it, so it lands in
// order with the host's own output; in the host's GUI mode also in its
// console window (at most kConsoleLineSize - 1 bytes there).
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void consoleLine(const char *format, ...);
constexpr int kConsoleLineSize = 512;

// A record from the host's allocator, null when the host has none or it
// fails; and its release (null does nothing).
void *allocateFromHost(std::size_t size);
void releaseToHost(void *record);

// Replace the lookup of the host's allocator and console print (tests);
// null restores the platform's. What was found before is forgotten.
void replaceHostLookup(const HostLookup *lookup);

} // namespace pexu

#endif /* PEXU_BLOCK_H */
