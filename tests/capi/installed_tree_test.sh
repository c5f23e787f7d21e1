#!/bin/bash
# libkestrava installed as a host project gets it: the C road built once with pkg-config and once
# with find_package(Kestrava), against the installed tree only, and run for one video.
#   installed_tree_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" --component kestrava_api > "$work/install.log"
pc=$(find "$prefix" -name kestrava.pc)
libdir=$(dirname "$(find "$prefix" -name 'libkestrava.so')")
test -f "$prefix/include/kestrava.h"

# Nothing but the API leaves the library.
exported=$(nm -D --defined-only "$libdir/libkestrava.so" | awk '{print $3}' | grep -v '^kestrava_' || true)
if [ -n "$exported" ]; then echo "exported beyond the API:"; echo "$exported" | head; exit 1; fi

# pkg-config, from a plain C99 compiler with every warning an error.
export PKG_CONFIG_PATH=$(dirname "$pc")
cc -std=c99 -Wall -Wextra -Werror -pedantic "$source/docs/examples/road.c" $(pkg-config --cflags --libs kestrava) \
  -Wl,-rpath,"$libdir" -o "$work/road_pc"
status=0; "$work/road_pc" > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || { echo "road_pc without arguments: exit $status, expected its usage (2)"; exit 1; }

# find_package, and the whole road.
cmake -S "$source/docs/examples" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$libdir" > "$work/configure.log"
cmake --build "$work/example" > "$work/build.log"
mkdir "$work/videos"
video=$(cd "$work" && "$work/example/road" "$build/themes/card.pkg" CardTheme "$build/sample-songs/card.mp3" "$work/videos" \
  "$build/sample-photos/landscape.jpg" "$build/sample-photos/square.png" "$build/sample-photos/portrait-exif6.jpg")
case "$video" in "$work/videos/"*.mp4) ;; *) echo "video at \"$video\", expected in $work/videos"; exit 1 ;; esac
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$video")
[ "$size" = "720,1280" ] || { echo "ffprobe reads \"$size\" from $video"; exit 1; }
echo "installed tree: $video ($size)"
