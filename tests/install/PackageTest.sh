#!/usr/bin/env bash
# Builds the Debian package from the source tree as a user would (a Release
# build, then cpack -G DEB), checks its control fields and contents, unpacks it
# into a scratch root with dpkg -x and runs the tool from there.
#   PackageTest.sh SOURCE_DIR
set -euo pipefail

source=$1
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/fixtures
# shellcheck source=tests/install/Checks.sh
. "$here/Checks.sh" package

build=$scratch/build
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
packages=("$build"/*.deb)
[ ${#packages[@]} -eq 1 ] || { echo "FAIL: not one .deb: ${packages[*]}"; exit 1; }
deb=${packages[0]}
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")

same "the package name" korvexcontrol "$(dpkg-deb -f "$deb" Package)"
same "the version" 3.0.0 "$(dpkg-deb -f "$deb" Version)"
same "the architecture" "$(dpkg --print-architecture)" "$(dpkg-deb -f "$deb" Architecture)"
dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -qE '^ *libglib2\.0-0( |$)' ||
    fail "Depends lacks the GLib runtime: $(dpkg-deb -f "$deb" Depends)"

same "the packaged files" "$(sort <<EOF_LIST
./usr/bin/KorvexControlCmd
./usr/include/KorvexControl/IKorvexController.h
./usr/$libdir/cmake/KorvexControl/KorvexControlConfig.cmake
./usr/$libdir/cmake/KorvexControl/KorvexControlConfigVersion.cmake
./usr/$libdir/cmake/KorvexControl/KorvexControlTargets-release.cmake
./usr/$libdir/cmake/KorvexControl/KorvexControlTargets.cmake
./usr/$libdir/libKorvexControl.so -> libKorvexControl.so.3
./usr/$libdir/libKorvexControl.so.3 -> libKorvexControl.so.3.0.0
./usr/$libdir/libKorvexControl.so.3.0.0
./usr/$libdir/pkgconfig/KorvexControl.pc
./usr/share/bash-completion/completions/KorvexControlCmd
./usr/share/man/man1/KorvexControlCmd.1
EOF_LIST
)" "$(dpkg-deb -c "$deb" | grep -v '^d' | sed 's/^\([^ ]* *\)\{5\}//' | sort)"
outside=$(dpkg-deb -c "$deb" | sed 's/^\([^ ]* *\)\{5\}//' | grep -v '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

root=$scratch/root
dpkg -x "$deb" "$root"
for folder in "$build" "$source"; do
    named=$(grep -rlF -- "$folder" "$root" || true)
    [ -z "$named" ] || fail "packaged files name $folder: $named"
done
environment=(env -i HOME="$scratch" XDG_DATA_HOME="$fixtures/home" XDG_DATA_DIRS="$fixtures/data")
same "the unpacked tool's list" alpha,alpine,beta,kde-konsole, \
    "$("${environment[@]}" "$root/usr/bin/KorvexControlCmd" getTargetSpecifiers)"
same "the library the unpacked tool loads" "$root/usr/$libdir/libKorvexControl.so.3" \
    "$(realpath -s "$("${environment[@]}" ldd "$root/usr/bin/KorvexControlCmd" |
        sed -n 's/.*libKorvexControl[^ ]* => \([^ ]*\) .*/\1/p')")"

[ "$failures" -eq 0 ]
