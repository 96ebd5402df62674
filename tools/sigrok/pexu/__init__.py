'''
The nibble bus of libpexu on a PC parallel port: framed 16-bit transactions between the PC and up to sixteen devices on each of three chip-select lines.

Each frame: the PC raises one chip-select line, clocks out the device address, the endpoint, four value nibbles (t3..t0) and a check nibble on the data lines; after the value edges the device answers r3..r0 on four status lines, then its own check. The check is the exclusive or of device, endpoint, t3..t0 and r3..r0. A frame whose check does not match is sent again, three attempts in all. Endpoints 0 and 1 carry the configuration handshake; endpoint 15 echoes the previous value (the presence probe).

Channels, as the simulator's trace and a recording name them (data register bits 0-7 on connector pins 2-9, status register bits 4-7 on pins 13, 12, 10, 11; ground on pins 18-25):

cs3, cs2, cs1: data bits 0, 1, 2 (pins 2, 3, 4), chip selects 3, 2, 1.
clock: data bit 3 (pin 5); a frame's nibbles count on its falling edges.
out0..out3: data bits 4-7 (pins 6-9), the nibble the PC sends.
status4: status bit 4 (pin 13, Select), reply nibble bit 3.
status5: status bit 5 (pin 12, Paper end), reply nibble bit 2.
status6: status bit 6 (pin 10, Ack), reply nibble bit 0.
status7_busy: status bit 7 (pin 11, Busy), reply nibble bit 1.

The status register reads Busy inverted. A trace or a recording holds the register (option status = register); a probe on pin 11 sees the line (option status = pins).

At least one chip select and the clock are needed. Without the out lines the values sent are unknown, without the status lines the values received. The check is judged only with both sides wired; with one side, each frame is shown on its own with its outcome unknown, since a failed check and a good one look alike there.
'''

from .pd import Decoder
