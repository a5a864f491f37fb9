#!/bin/sh
# Every toolchain file configures with the default generator, Unix Makefiles, as the presets'
# Ninja does: a plain `cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=...` is how a user starts.
#     toolchains.sh CMAKE SOURCE_DIR
set -eu
cmake=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for toolchain in "$source"/cmake/*-linux.cmake "$source"/cmake/mingw-w64*.cmake \
    "$source"/cmake/dos-m16.cmake; do
    name=$(basename "$toolchain" .cmake)
    if ! "$cmake" -S "$source" -B "$work/$name" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" >"$work/$name.log" 2>&1; then
        echo "$name: the configure failed"
        tail -n 20 "$work/$name.log"
        failed=1
    fi
done
exit $failed
