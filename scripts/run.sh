#!/usr/bin/env bash
# Sets up the machine, builds the game, assembles the sample game folder build/game/ and starts the game
# there. Arguments are passed to velvet-run (for example -F for a window, -TEST for a test session).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# The game and its sample folder only (the data tools come in as dependencies); no tests or benchmarks.
"$root/scripts/build.sh" --target velvet-run game_folder
cd "$root/build/game"
exec "$root/build/velvet-run" "$@"
