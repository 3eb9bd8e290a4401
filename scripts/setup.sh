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
# Another set-up, or the system updating its package lists, may hold the package manager's lock: apt-get then
# waits for it (its lock timeout), saying so once, rather than fail. "update" does not wait for the package
# lists' lock itself, so it is tried again while that is held; half an hour in all.
apt_get() {
    local err start=$SECONDS timeout=0 status
    err="$(mktemp)"
    while :; do
        status=0
        $sudo apt-get -o DPkg::Lock::Timeout="$timeout" "$@" 2>"$err" || status=$?
        if [ "$status" -eq 0 ] || ! grep -q "Could not get lock" "$err" || [ $((SECONDS - start)) -ge 1800 ]; then
            break
        fi
        if [ "$timeout" -eq 0 ]; then
            echo "setup: $(grep -m 1 "Could not get lock" "$err" | sed 's/^E: //'); waiting for it" >&2
            timeout=60
        fi
        sleep 5
    done
    cat "$err" >&2
    rm -f "$err"
    return "$status"
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
