#!/usr/bin/env bash
# Installs a build with cmake --install into a scratch prefix under DESTDIR,
# checks the installed tree (layout, SONAME, NEEDED, RUNPATH, no build, source
# or install paths inside), moves it, and runs from its new place the tool and
# two programs built against it: one through the CMake package, one through
# pkg-config.
#   InstallTest.sh BUILD_DIR SOURCE_DIR LIBDIR CXX_COMPILER
set -euo pipefail

build=$1 source=$2 libdir=$3 cxx=$4
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/fixtures
# shellcheck source=tests/install/Checks.sh
. "$here/Checks.sh" install

prefix=$scratch/prefix
DESTDIR=$scratch/dest cmake --install "$build" --prefix "$prefix" >/dev/null
tree=$scratch/dest$prefix
[ ! -e "$prefix" ] || fail "files installed outside DESTDIR"

# Every file and link, the per-configuration part of the exported targets' name aside.
same "installed files" "$(sort <<EOF_LIST
bin/KorvexControlCmd
include/KorvexControl/IKorvexController.h
$libdir/KorvexControl/KorvexFocus
$libdir/KorvexControl/KorvexWaylandFocus
$libdir/cmake/KorvexControl/KorvexControlConfig.cmake
$libdir/cmake/KorvexControl/KorvexControlConfigVersion.cmake
$libdir/cmake/KorvexControl/KorvexControlTargets-CONFIG.cmake
$libdir/cmake/KorvexControl/KorvexControlTargets.cmake
$libdir/libKorvexControl.so -> libKorvexControl.so.3
$libdir/libKorvexControl.so.3 -> libKorvexControl.so.3.0.0
$libdir/libKorvexControl.so.3.0.0
$libdir/pkgconfig/KorvexControl.pc
share/bash-completion/completions/KorvexControlCmd
share/man/man1/KorvexControlCmd.1
EOF_LIST
)" "$(cd "$tree" && find . \( -type f -o -type l \) -printf '%P\n' | sort |
    while read -r file; do
        if [ -L "$file" ]; then echo "$file -> $(readlink "$file")"; else echo "$file"; fi
    done | sed 's/KorvexControlTargets-[a-z]*\.cmake/KorvexControlTargets-CONFIG.cmake/' | sort)"

dynamic() { readelf -d "$1" | sed -n "s/.*($2) *.*\[\(.*\)\]$/\1/p"; }
same "the library's SONAME" libKorvexControl.so.3 \
    "$(dynamic "$tree/$libdir/libKorvexControl.so.3.0.0" SONAME)"
dynamic "$tree/bin/KorvexControlCmd" NEEDED | grep -qx libKorvexControl.so.3 ||
    fail "the tool does not need libKorvexControl.so.3"
# The session bus's client is loaded only by a launch that finds a bus.
! dynamic "$tree/$libdir/libKorvexControl.so.3.0.0" NEEDED | grep -qE '^lib(systemd|gio-2\.0|dbus-1)\.so' ||
    fail "the library loads a D-Bus client when it is loaded"
# It needs the C library alone (it carries its own C++ runtime): no GLib.
needed=$(dynamic "$tree/$libdir/libKorvexControl.so.3.0.0" NEEDED | grep -vE '^(libc\.so\.6|ld-linux.*)$' || true)
[ -z "$needed" ] || fail "the library needs more than the C library: $needed"
same "the tool's RUNPATH" "\$ORIGIN/../$libdir" "$(dynamic "$tree/bin/KorvexControlCmd" RUNPATH)"
while read -r file; do
    [ -z "$(dynamic "$file" RPATH)" ] || fail "$file has an RPATH"
    # An empty entry would be the current folder.
    runpath=$(dynamic "$file" RUNPATH)
    # shellcheck disable=SC2016
    [ -z "$runpath" ] || grep -qxE '\$ORIGIN[^:]*(:\$ORIGIN[^:]*)*' <<<"$runpath" ||
        fail "$file has RUNPATH entries not starting with \$ORIGIN: $runpath"
done < <(find "$tree" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' sh {} \; -print)

# The build tree's tool loads the library beside it itself: the loader
# neither searches for it nor reads /proc/self/exe for an $ORIGIN.
! dynamic "$build/bin/KorvexControlCmd" NEEDED | grep -q KorvexControl ||
    fail "the build tree's tool has the loader load the library"
# The C++ runtime it carries has a terminate handler of the library's own, so
# not the runtime's demangler, which every load would map and relocate.
symbols=$(nm "$build/bin/libKorvexControl.so.3")
! grep -q __cxa_demangle <<<"$symbols" || fail "the library carries the C++ runtime's demangler"
# The build tree's programs carry no empty RUNPATH entry either, nor the build
# machine's folders.
for file in "$build"/bin/KorvexControlCmd "$build"/bin/libKorvexControl.so.3; do
    runpath=$(dynamic "$file" RUNPATH)
    ! grep -qE '^:|::|:$' <<<"$runpath" || fail "$file has an empty RUNPATH entry: $runpath"
    for folder in "$build" "$source"; do
        ! grep -qaF -- "$folder" "$file" || fail "$file names $folder"
    done
done

for folder in "$build" "$source" "$scratch"; do
    named=$(grep -rlF -- "$folder" "$tree" || true)
    [ -z "$named" ] || fail "installed files name $folder: $named"
done

# Moved elsewhere, the tree works from there alone.
moved=$scratch/moved
mv "$tree" "$moved"
rm -rf "$scratch/dest"
environment=(env -i HOME="$scratch" XDG_DATA_HOME="$fixtures/home" XDG_DATA_DIRS="$fixtures/data")
same "the moved tool's list" alpha,alpine,beta,kde-konsole, \
    "$("${environment[@]}" "$moved/bin/KorvexControlCmd" getTargetSpecifiers)"
same "the library the moved tool loads" "$moved/$libdir/libKorvexControl.so.3" \
    "$(realpath -s "$("${environment[@]}" ldd "$moved/bin/KorvexControlCmd" |
        sed -n 's/.*libKorvexControl[^ ]* => \([^ ]*\) .*/\1/p')")"

consumer_out=$(printf 'revision 3\nalpha\nalpine\nbeta')

# A consumer through find_package(KorvexControl CONFIG).
cmake -S "$here/consumer" -B "$scratch/cmake-consumer" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$moved" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
same "the package the consumer found" "$moved/$libdir/cmake/KorvexControl" \
    "$(sed -n 's/^KorvexControl_DIR:PATH=//p' "$scratch/cmake-consumer/CMakeCache.txt")"
cmake --build "$scratch/cmake-consumer" >/dev/null
same "the CMake consumer's output" "$consumer_out" \
    "$(env -i "$scratch/cmake-consumer/Consumer" "$fixtures/data")"

# A consumer through pkg-config.
export PKG_CONFIG_PATH=$moved/$libdir/pkgconfig
same "the .pc file's prefix" "$moved" "$(realpath "$(pkg-config --variable=prefix KorvexControl)")"
read -r -a flags <<<"$(pkg-config --cflags --libs KorvexControl)"
"$cxx" -std=c++17 -o "$scratch/pc-consumer" "$here/consumer/Consumer.cpp" "${flags[@]}" \
    -Wl,-rpath,"$(pkg-config --variable=libdir KorvexControl)"
same "the pkg-config consumer's output" "$consumer_out" \
    "$(env -i "$scratch/pc-consumer" "$fixtures/data")"

[ "$failures" -eq 0 ]
