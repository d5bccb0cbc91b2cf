#!/usr/bin/env bash
# Builds the program (installing what is missing with apt-get) and starts it.
set -euo pipefail
# File names on the command line are the user's: the program is started from the folder the
# script was started from, and takes them from there.
caller=$PWD
cd "$(dirname "$0")"
root=$PWD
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

# With arguments, the program gets them as they are (an installation file, then optionally host and
# port). Without, the demo: the simulated device on the loopback address, and the program on the
# demo installation, connected to that device.
if [ $# -gt 0 ]; then
  cd "$caller"
  exec "$root/build/bin/pelmora" "$@"
fi
DEMO_INSTALLATION=${DEMO_INSTALLATION:-build/bin/demo/demo.qvi}
if [ ! -x build/bin/demo-device ]; then
  echo "The demo device is not part of this build: the program starts without a device."
  exec build/bin/pelmora
fi
mkdir -p "$(dirname "$DEMO_INSTALLATION")"
demolog=$(mktemp)
build/bin/demo-device "$DEMO_INSTALLATION" >"$demolog" 2>&1 &
demopid=$!
trap 'kill "$demopid" 2>/dev/null; rm -f "$demolog"' EXIT
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^tcp 127\.0\.0\.1 \([0-9]*\)$/\1/p' "$demolog" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$demopid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "The simulated device did not start:" >&2
  cat "$demolog" >&2
  exit 1
fi
# The bridges' COM port: the program's COM1 is one end of a pseudo-terminal pair, the other end is
# for a terminal program (the alarm-panel software's place).
if command -v socat >/dev/null; then
  ptydir=$(mktemp -d)
  socat pty,raw,echo=0,link="$ptydir/pc-com" pty,raw,echo=0,link="$ptydir/terminal" &
  socatpid=$!
  trap 'kill "$demopid" "$socatpid" 2>/dev/null; rm -rf "$demolog" "$ptydir"' EXIT
  for _ in $(seq 50); do [ -e "$ptydir/terminal" ] && break; sleep 0.1; done
  export PELMORA_COM1="$ptydir/pc-com"
  echo "The bridges' COM1 is joined to $ptydir/terminal: try  picocom $ptydir/terminal  (Ctrl-A Ctrl-X ends it)"
fi
echo "Simulated device at 127.0.0.1:$port; opening $DEMO_INSTALLATION"
build/bin/pelmora "$DEMO_INSTALLATION" 127.0.0.1 "$port"
