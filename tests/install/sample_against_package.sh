#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and builds the sample client on its
# own against the installed package, as a client project would.
# usage: sample_against_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
cmake -S "$source/examples" -B "$tmp/build" -G Ninja -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
cmake --build "$tmp/build" >/dev/null
# It runs against the installed libraries: asked for nothing, it fails its steps
# (no service here), but it loads and links.
# ldd's output is taken whole first: grep -q leaving early would kill ldd with
# SIGPIPE now and then, and pipefail would fail the test for it.
libs=$(ldd "$tmp/build/tessaly-sample")
grep -q "$tmp/prefix/lib/libtessaly_base.so" <<<"$libs"
echo "tessaly-sample built against $tmp/prefix"
