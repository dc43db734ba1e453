#!/usr/bin/env bash
# The main job: installs what is missing, builds the library, its modules
# and the velmora tool, and runs the tool as a display host would.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
echo
./build/default/out/velmora info
