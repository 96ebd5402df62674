#!/usr/bin/env bash
# The bus's sigrok decoder (tools/sigrok/pexu) in sigrok-cli, on traces the
# simulated bus writes while libpexu runs known calls: transactions,
# configuration handshakes, presence probes, devices that never answer or
# never acknowledge, and noisy reply lines. Every decoded transaction,
# handshake and probe must be what the host sent and got, every frame's
# check verdict what the host saw. Then a recording libpexurec made, and
# hand-made captures of what the simulator cannot make: a frame cut short,
# two chip selects at once, Busy probed on its pin.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/checks.sh"
cd "$PEXU_ROOT"

need_packages "${PEXU_BUILD_PACKAGES[@]}" python3 sigrok-cli libsigrokdecode4

say "build"
configure_and_build build/main
export SIGROKDECODE_DIR="$PEXU_ROOT/tools/sigrok"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# session NAME DESCRIPTION CALL...: runs the calls on the described bus with
# its trace, then holds the decoder's reading of the trace to their results.
session() {
    local name="$1"
    printf '%b' "$2" >"$work/$name.conf"
    shift 2
    python3 tests/sigrok/bus_session.py build/main/bin "$work/$name.conf" "$work/$name.vcd" "$work/$name.json" "$@" &&
        python3 tests/sigrok/check_decoded.py "$work/$name.vcd" "$work/$name.json"
}

check "the decoder is listed" bash -c 'sigrok-cli -L | grep -q "^ *pexu  *libpexu nibble bus"'

check "known transactions, handshakes and probes" session known \
    '[cs1 device1]\nep2 = register\nep4 = counter start=5 step=1000\n[cs1 device2]\nep3 = constant value=0xBEEF\n' \
    t:1:2:0x0123 t:1:4:0 t:1:4:0 t:2:3:0xFFFF t:1:2:0:3:7 c:1:16:5 c:1:16:0xA7 c:2:0:7 e:1 e:2 e:9 \
    t:2:3:0x8000:10:50

check "devices that never answer, never get ready, never acknowledge" session faults \
    '[cs1 device1]\nfault = never-ready\n[cs1 device2]\nfault = never-ack\n[cs1 device3]\nfault = absent\n' \
    t:3:2:0x0042 t:7:5:0 c:1:16:5 c:2:17:6 e:3

noisy=()
for i in $(seq 1 150); do noisy+=("t:1:2:$((i * 433 % 65536))" "t:1:3:0"); done
check "noisy reply lines: 300 transactions with retries and failures" session noise \
    '[cs1 device1]\nep2 = register\nep3 = loopback from=2\nbit_error_rate = 0.02\nseed = 11\n' "${noisy[@]}"

check "the recorder's sample recording" \
    python3 tests/sigrok/check_decoded.py --expect tests/sigrok/recorder-sample.vcd tests/sigrok/recorder-sample.expected

# The sample's session recorded now by libpexurec around the simulated bus:
# decoded as the sample is, and replayed by the simulated bus to the end.
sample_session=(write 1 2 0x1234 --speed 2 --pause 4 + read 1 3 --speed 2 --pause 4
    + config 1 16 7 --speed 2 --pause 4 + read 2 4 --speed 2 --pause 4)
live_recording() {
    local sim="$PEXU_ROOT/build/main/bin/libpexusim.so"
    (cd "$work" && PEXU_PORT_LIBRARY="$sim" "$PEXU_ROOT/build/main/bin/pexu" --record live.vcd \
        "${sample_session[@]}" >/dev/null 2>&1) || true
    python3 tests/sigrok/check_decoded.py --expect "$work/live.vcd" tests/sigrok/recorder-sample.expected &&
        (cd "$work" && PEXU_PORT_LIBRARY="$sim" PEXU_SIM_REPLAY=live.vcd PEXU_SIM_SUMMARY=1 \
            "$PEXU_ROOT/build/main/bin/pexu" "${sample_session[@]}" 2>&1 >/dev/null || true) |
        tee "$work/live.replay" | grep -q "^pexusim: replay of live.vcd: matched to the end" ||
        { cat "$work/live.replay"; return 1; }
}
check "a recording libpexurec makes now: decoded as the sample, replayed to the end" live_recording

# A series of console calls binds the port once per call: the recording
# continues across the bindings and must be read to its end.
check "a recording over three bindings, decoded to its end" \
    python3 tests/sigrok/rebound_session.py build/main/bin "$work/rebound.vcd"

check "captures of a frame cut short, two chip selects, Busy on its pin" \
    python3 tests/sigrok/check_decoded.py --fixtures "$work"

checks_summary
