#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need. Quiet and quick when everything
# is already there; runs apt-get update once otherwise.
set -euo pipefail

packages=(
    # build and test
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
    # the linker: several times faster than the default one on the test programs
    lld
    libgtest-dev libgmock-dev libbenchmark-dev
    # the package "Data.KXP" (ZIP through minizip); unzip for the package benchmark's comparison; zip makes
    # the package tests' archives as players make them
    libminizip-dev zlib1g-dev unzip zip
    # platform/gfx: window, GL context and the OpenGL backend; SDL also serves platform/audio (sound
    # output) and platform/input (keyboard, mouse, controllers, force feedback)
    libsdl2-dev libgl-dev libegl-dev
    # ".OGG" sounds (engine/audio) and the OGG writer of the test tools
    libvorbis-dev libogg-dev
    # the full-screen end-to-end test runs the game on a virtual X server and reads its screen; the editor's
    # interface tests run there too (turning the mouse wheel through XTest), and imagemagick takes screenshots
    xvfb xauth imagemagick libxtst-dev
    # platform/window hears from Xlib itself when the X server goes away
    libx11-dev
    # the lobby's end-to-end test plays two games through their virtual X servers' mouse and keyboard
    xdotool
    # a red end-to-end run tells where the game's or the editor's threads wait
    gdb
    # a window manager for the editor's interface tests where windows stack (a bare X server keeps every
    # window on top), and xprop to see that it has taken the display
    openbox x11-utils
    # the mission editor's user interface (platform/mfc/wx, editor/), and the toolkit under it for what
    # wxWidgets does not reach (stacking a window without taking the focus)
    libwxgtk3.2-dev libgtk-3-dev
    # physics world (engine/physics)
    libode-dev
    # engine/render effects: the HLSL compiler (glslang, SPIR-V tools, SPIRV-Cross) and the effect-file XML
    glslang-dev spirv-cross libspirv-cross-c-shared-dev spirv-tools libexpat1-dev
    # platform/font: glyph rasterising, faces by family name, the fallback face; the sample game's
    # "Fonts\HUD Font.TTF" is copied from fonts-liberation2
    libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-liberation2
    # platform/movie: the intro movies (demuxing, decoding, picture conversion, resampling) and the movie
    # writer of the sample data; ffmpeg for the movie benchmark's comparison
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
    # the comparison benchmarks are also run beside a busy neighbour (stress-ng --cpu 6) to show they hold
    stress-ng
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "setup: need root or sudo to install packages" >&2; exit 1; }
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# Another set-up, or the system updating its packages, may hold the package manager: apt-get then fails at
# once (no lock timeout) and is tried again every few seconds while the package manager is busy, for half an
# hour in all from the first wait, which is told once. Busy is judged from the locks themselves (apt words a
# held lock in several ways), else from apt's own words where it names a lock another process let go of since.
readonly kAptWaitSeconds=1800
# The locks apt and dpkg take (fcntl write locks): the front end's, dpkg's, the package lists' and the
# downloads'.
readonly apt_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
# Says which of them other processes hold ("FILE is held by process PID (NAME)", joined by "; "), from the
# kernel's table of locks, which needs no root; false when none is held.
locks_held() {
    local file id pid held=""
    for file in "${apt_locks[@]}"; do
        id="$(stat -c '%Hd %Ld %i' "$file" 2>/dev/null)" || continue
        # /proc/locks names a file as MAJOR:MINOR:INODE, the device's numbers in hex; "->" lines are waiters.
        pid="$(awk -v id="$id" 'BEGIN { split(id, p, " "); want = sprintf("%02x:%02x:%s", p[1], p[2], p[3]) }
            $2 != "->" { for (i = 3; i <= NF; ++i) if ($i == want) { print $(i - 1); exit } }' /proc/locks)"
        [ -n "$pid" ] || continue
        held="${held:+$held; }$file is held by process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo unknown))"
    done
    [ -n "$held" ] && echo "$held"
}
waiting_since=""
apt_get() {
    local err status busy
    err="$(mktemp)"
    while :; do
        status=0
        $sudo apt-get -o DPkg::Lock::Timeout=0 "$@" 2>"$err" || status=$?
        [ "$status" -eq 0 ] && break
        # A lock apt may not open (no root) is no lock that someone holds: that fails at once.
        busy="$(locks_held)" ||
            { ! grep -qi -e 'permission denied' -e 'are you root' "$err" &&
                busy="$(grep -iw -m 1 lock "$err" | sed 's/^E: //')"; } || true
        [ -n "$busy" ] || break
        if [ -z "$waiting_since" ]; then
            echo "setup: the package manager is busy ($busy); waiting for it" >&2
            waiting_since=$SECONDS
        elif [ $((SECONDS - waiting_since)) -ge "$kAptWaitSeconds" ]; then
            echo "setup: the package manager was still busy after $((kAptWaitSeconds / 60)) minutes ($busy)" >&2
            break
        fi
        sleep 2
    done
    cat "$err" >&2
    rm -f "$err"
    return "$status"
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
