#!/bin/sh
# A test tool that one configure found and that is removed before the next: under CI the next
# configure must stop and name it, not pass on the path it remembers.
#     tool_removed.sh CMAKE TEST_TOOLS_FILE GENERATOR MAKE_PROGRAM
# (the generator and its build program are this build's: a machine may have no other)
set -eu
cmake=$1
tools_file=$2
generator=$3
make_program=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\n' >"$work/bin/square-test-tool"
chmod +x "$work/bin/square-test-tool"
cat >"$work/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(tool_removed NONE)
include($tools_file)
square_find_test_tool(TOOL square-test-tool square-test-tool)
EOF
configure() {
    PATH="$work/bin:$PATH" CI=true "$cmake" -S "$work" -B "$work/build" -G "$generator" \
        -DCMAKE_MAKE_PROGRAM="$make_program" >"$work/log" 2>&1
}
configure || { cat "$work/log"; exit 1; }
rm "$work/bin/square-test-tool"
if configure; then
    echo "the second configure passed with the tool gone"
    exit 1
fi
grep -q 'the tests need `square-test-tool`' "$work/log" || { cat "$work/log"; exit 1; }
