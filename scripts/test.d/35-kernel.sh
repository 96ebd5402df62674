#!/usr/bin/env bash
# The Linux hardware path against a real kernel: a QEMU guest (software
# emulation) boots Debian's kernel with its own parport, parport_pc and
# ppdev modules, and runs pexu, libpexuport and a ppdev probe there
# (tests/qemu/guest/checks.sh), and, with this machine's root shared
# read-only by 9p, the Scilab loopback demo in scilab-cli. The guest's two
# parallel ports are files of pexu_ppdev_bridge on this side, each playing a
# simulated bus: the port at 0x378 a bus with devices, the one at 0x278 a
# bus whose device is absent. The kernel package is downloaded here at test
# time; no image is kept in the tree.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/toolbox.sh"
cd "$PEXU_ROOT"

need_packages "${PEXU_BUILD_PACKAGES[@]}" qemu-system-x86 busybox-static cpio fuse3 libfuse3-dev \
    "${PEXU_SCILAB_PACKAGES[@]}" kmod xz-utils

GUEST_SECONDS="${PEXU_GUEST_SECONDS:-300}"
build=build/kernel
guest_sources=tests/qemu/guest
buses=tests/qemu/buses

say "build pexu, libpexu and libpexucall, libpexuport, the bridge and the probe"
cmake_configure "$build" -DPEXU_WERROR=ON -DPEXU_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$PEXU_JOBS" --target pexu_binaries pexu_ppdev_bridge pexu_ppdev_probe
bin="$PEXU_ROOT/$build/bin"

# The guest runs the Scilab demo from this tree over 9p: the toolbox's
# macros must be built here.
say "build the Scilab toolbox"
toolbox_build "$PEXU_ROOT/$build/toolbox-builder.log"

# Every process started here is stopped on the way out, however the
# script ends (a watchdog does it when the script is killed outright); the
# bridges' mounts go with them.
work="$(mktemp -d)"
watch_suite "$work"
pids=()
# end_suite unmounts the bridges' folders before their servers stop (a
# FUSE mount whose server has gone keeps the folder busy), then stops every
# process started tied and removes the folder.
trap end_suite EXIT
trap 'exit 130' INT TERM

say "Debian's kernel package"
kernel_package="$(apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -1)"
if [ -z "$kernel_package" ] && [ "$(id -u)" -eq 0 ]; then
    apt-get -o DPkg::Lock::Timeout=1200 update -q >/dev/null
    kernel_package="$(apt-cache depends linux-image-amd64 |
        sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -1)"
fi
[ -n "$kernel_package" ] || { echo "35-kernel: apt knows no linux-image-amd64 (run apt-get update)" >&2; exit 1; }
kernel_dir="$PEXU_ROOT/$build/linux"
mkdir -p "$kernel_dir"
deb="$(ls "$kernel_dir/${kernel_package}"_*.deb 2>/dev/null | head -1 || true)"
if [ -z "$deb" ]; then
    (cd "$kernel_dir" && apt-get download -q "$kernel_package" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
    deb="$(ls "$kernel_dir/${kernel_package}"_*.deb | head -1)"
fi
echo "$(basename "$deb")"
unpacked="$kernel_dir/$(basename "$deb" .deb)"
if [ ! -d "$unpacked" ]; then
    dpkg-deb -x "$deb" "$unpacked.part"
    mv "$unpacked.part" "$unpacked"
fi
vmlinuz="$(ls "$unpacked"/boot/vmlinuz-* | head -1)"

say "guest image"
root="$work/root"
mkdir -p "$root"/{bin,proc,sys,dev,tmp,modules,opt/pexu/bin}
cp /bin/busybox "$root/bin/busybox"
cp "$guest_sources/init" "$root/init"
cp "$guest_sources/checks.sh" "$root/checks.sh"
chmod +x "$root/init"

# Debian 12's kernel keeps its modules in lib/modules as .ko files, Debian
# 13's in usr/lib/modules as .ko.xz, with some drivers built in: each
# module's own record (modinfo) names the modules it needs, and the
# folder's modules.builtin the drivers built in.
modules_dir="$(ls -d "$unpacked"/lib/modules/*/ "$unpacked"/usr/lib/modules/*/ 2>/dev/null | head -1 || true)"
modules_dir="${modules_dir%/}"
[ -d "$modules_dir/kernel" ] || { echo "35-kernel: no module folder in $(basename "$deb")" >&2; exit 1; }
# module_chain NAME: the module files NAME needs, then its own, in loading
# order; nothing when NAME is built in.
module_chain() {
    local file dependency dashed="${1//_/-}"
    file="$(find "$modules_dir/kernel" \( -name "$1.ko*" -o -name "$dashed.ko*" \) | head -1)"
    if [ -z "$file" ]; then
        grep -qE "/($1|$dashed)\.ko\$" "$modules_dir/modules.builtin" && return 0
        echo "35-kernel: $1 is neither a module nor built into the kernel of $(basename "$deb")" >&2
        return 1
    fi
    for dependency in $(/sbin/modinfo -F depends "$file" | tr , ' '); do
        module_chain "$dependency"
    done
    echo "$file"
}
# guest_modules LIST NAME...: the modules of NAME... not in an earlier list,
# unpacked into the image, and their names in loading order in
# /modules/LIST.list, which /init loads.
guest_modules() {
    local list="$1" file name
    shift
    for name in "$@"; do module_chain "$name" || return 1; done | awk '!seen[$0]++' |
        while read -r file; do
            name="$(basename "$file")"
            name="${name%%.ko*}"
            [ -e "$root/modules/$name.ko" ] && continue
            case "$file" in
            *.ko.xz) xz -dc "$file" >"$root/modules/$name.ko" ;;
            *.ko) cp "$file" "$root/modules/$name.ko" ;;
            *) echo "35-kernel: $file: unknown module compression" >&2; return 1 ;;
            esac
            echo "$name"
        done >"$root/modules/$list.list"
    echo "modules $list: $(tr '\n' ' ' <"$root/modules/$list.list")(built in: $(for name in "$@"; do
        [ -n "$(module_chain "$name")" ] || printf '%s ' "$name"; done))"
}
guest_modules ports parport parport_pc
guest_modules ppdev ppdev
# virtio 9p, for the host's root.
guest_modules 9p virtio_pci 9pnet_virtio 9p
# What a package ships (read_ship_list: libpexu under its SONAME and the
# name the toolbox links, libpexucall, whose commands pexu runs, the
# hardware backend, ...), and the probe.
read_ship_list "$build"
programs=("${PEXU_SHIPPED_FILES[@]/#/$bin/}" "$bin/pexu_ppdev_probe")
cp "${programs[@]}" "$root/opt/pexu/bin/"
# The shared libraries they need, at the paths the dynamic loader expects.
ldd "${programs[@]}" | grep -v ':$' | grep -oE '/[^ ]+\.so[^ ]*' | sort -u | while read -r library; do
    cp -L --parents "$library" "$root/"
done
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz"
echo "initramfs: $(du -k "$work/initrd.gz" | cut -f1) KiB"

say "bridges: 0x378 to a bus with devices, 0x278 to an absent device"
start_bridge() {
    local name="$1" description="$2"
    mkdir -p "$work/$name"
    PEXU_SIM_CONFIG="$description" start_tied "$bin/pexu_ppdev_bridge" "$work/$name" 2>"$work/$name.log"
    pids+=("$tied_pid")
}
start_bridge bus0 "$buses/device.conf"
start_bridge bus1 "$buses/absent.conf"
# QEMU opens the files at its start: the mounts must be up by then.
for name in bus0 bus1; do
    for _ in $(seq 100); do [ -e "$work/$name/parport" ] && break; sleep 0.1; done
    [ -e "$work/$name/parport" ] || { cat "$work/$name.log"; echo "35-kernel: bridge $name did not come up" >&2; exit 1; }
done

say "guest (software emulation, at most ${GUEST_SECONDS}s)"
console="$work/console.log"
started=$SECONDS
# The host's root goes in read-only, for Scilab.
start_tied timeout --kill-after=10 "$GUEST_SECONDS" qemu-system-x86_64 -accel tcg -cpu max -smp 2 -m 1024 \
    -kernel "$vmlinuz" -initrd "$work/initrd.gz" \
    -append "console=ttyS0 quiet panic=-1 pexu_root=$PEXU_ROOT pexu_bin=$bin" \
    -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
    -display none -monitor none -serial "file:$console" -no-reboot \
    -chardev "parallel,id=pp0,path=$work/bus0/parport" -device isa-parallel,chardev=pp0,index=0 \
    -chardev "parallel,id=pp1,path=$work/bus1/parport" -device isa-parallel,chardev=pp1,index=1 \
    </dev/null >"$work/qemu.log" 2>&1
pids+=("$tied_pid")
guest_status=0
wait "${pids[-1]}" || guest_status=$?
echo "guest ran $((SECONDS - started))s (status $guest_status)"

# The bridges print what crossed them when they stop.
for pid in "${pids[@]:0:2}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
pids=()

grep -E '^(pexu-|  )' "$console" | tr -d '\r' || true
for name in bus0 bus1; do sed "s/^/$name: /" "$work/$name.log"; done

# The host's own checks beside the guest's: the guest ran them all, and
# what it saw crossed its kernel to the bridges.
host_passed=0
host_failed=0
host_check() {
    local what="$1"
    shift
    if "$@"; then
        host_passed=$((host_passed + 1))
    else
        echo "35-kernel: FAIL $what" >&2
        host_failed=$((host_failed + 1))
    fi
}
counted() { sed -n "$1" "$2" | head -1; }
guest_passed="$(counted 's/^pexu-checks: \([0-9]*\) passed.*/\1/p' "$console")"
guest_failed="$(counted 's/^pexu-checks: [0-9]* passed, \([0-9]*\) failed.*/\1/p' "$console")"
good_frames="$(counted 's/^pexusim: [0-9]* frames, \([0-9]*\) good.*/\1/p' "$work/bus0.log")"
absent_writes="$(counted 's/^pexu_ppdev_bridge: \([0-9]*\) data writes.*/\1/p' "$work/bus1.log")"
host_check "QEMU ended with status $guest_status" [ "$guest_status" -eq 0 ]
host_check "the guest did not finish its checks" grep -q '^pexu-guest: checks ended' "$console"
host_check "no good frame reached the device's bus" [ "${good_frames:-0}" -gt 0 ]
host_check "nothing reached the absent device's bus" [ "${absent_writes:-0}" -gt 0 ]
if [ "$host_failed" -gt 0 ] || [ "${guest_failed:-1}" -ne 0 ]; then
    echo "--- guest console"; tr -d '\r' <"$console" | tail -60
    echo "--- QEMU"; cat "$work/qemu.log"
fi
echo "$((${guest_passed:-0} + host_passed)) passed, $((${guest_failed:-1} + host_failed)) failed"
[ "$host_failed" -eq 0 ] && [ "${guest_failed:-1}" -eq 0 ] && [ "${guest_passed:-0}" -gt 0 ]
