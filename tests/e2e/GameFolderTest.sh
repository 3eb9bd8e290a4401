#!/usr/bin/env bash
# The sample game folder that the run command assembles against the one the full build leaves: the commands
# of the run command's targets (the game and "game_folder") that write into the folder are run again, in the
# build's order, into a folder of the test's own, and the two folders must hold the same files, byte for
# byte. A data writer whose output the full build copies but "game_folder" does not wait for shows up as a
# missing file.
#
# GameFolderTest.sh BUILD_FOLDER GAME_FOLDER
set -uo pipefail
build="$(realpath "$1")"
game="$(realpath "$2")"
if [ ! -f "$build/build.ninja" ]; then
    echo "the build in $build is not a Ninja build: the run command's commands cannot be listed"
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fresh="$work/game"

# What the game writes into its own folder while it runs: not the build's.
is_run_time() {
    case "$1" in
        ./Console.RTF | ./Temp.kxScript | ./Shot[0-9][0-9][0-9][0-9].TGA) return 0 ;;
    esac
    return 1
}

ninja -C "$build" -t commands velvet-run game_folder >"$work/commands" || {
    echo "ninja cannot list the run command's commands"
    exit 1
}
# The data writers' custom commands ("cd <folder> && ...") that name the game folder, pointed at the
# test's folder; the visibility compiler's log goes to the test's folder as well.
grep '^cd ' "$work/commands" | grep -F -- "$game" |
    sed -e "s#$game\\([/ ]\\|\$\\)#$fresh\\1#g" -e "s#$build/data/vis-compile.log#$work/vis-compile.log#g" \
        >"$work/data-commands"
count=$(wc -l <"$work/data-commands")
if [ "$count" -eq 0 ]; then
    echo "no command of the run command writes into $game"
    exit 1
fi
while IFS= read -r line; do
    if ! sh -c "$line" >>"$work/output" 2>&1; then
        echo "failed: $line"
        tail -20 "$work/output"
        exit 1
    fi
done <"$work/data-commands"

list() {
    (cd "$1" && find . -type f | LC_ALL=C sort)
}
fail=0
list "$fresh" >"$work/run.list"
: >"$work/full.list"
while IFS= read -r file; do
    is_run_time "$file" || echo "$file" >>"$work/full.list"
done < <(list "$game")
if ! diff "$work/full.list" "$work/run.list" >"$work/lists.diff"; then
    echo "the run command's folder and the full build's differ ('<' only the full build's, '>' only the run command's):"
    cat "$work/lists.diff"
    fail=1
fi
while IFS= read -r file; do
    if [ -f "$fresh/$file" ] && ! cmp -s "$game/$file" "$fresh/$file"; then
        echo "$file differs between the run command's folder and the full build's"
        fail=1
    fi
done <"$work/full.list"
[ "$fail" -eq 0 ] && echo "$count commands assemble the same $(wc -l <"$work/run.list") files as the full build"
exit "$fail"
