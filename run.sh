#!/usr/bin/env bash
# Builds the program (installing what is missing with apt-get) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/ensure-deps.sh --run
JOBS=${JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Relative paths in the cache keys, so that clones and work trees share one cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
if [ ! -x build/bin/pelmora ]; then
  echo "Built the libraries, tools and tests; the main window is not part of this build yet."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found. Run it under a virtual display:  xvfb-run ./run.sh" >&2
  exit 1
fi
exec build/bin/pelmora "$@"
