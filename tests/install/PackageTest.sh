#!/usr/bin/env bash
# Builds the Debian package from the source tree as a user would (a Release
# build for /usr, then cpack -G DEB), checks its control fields and contents,
# unpacks it into a scratch root with dpkg -x, runs the tool from there and
# builds a program against it through pkg-config seeing only the package.
#   PackageTest.sh SOURCE_DIR CXX_COMPILER
set -euo pipefail

source=$1 cxx=$2
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/fixtures
# shellcheck source=tests/install/Checks.sh
. "$here/Checks.sh" package

# A build for another prefix would put the library outside Debian's multiarch
# folder: cpack refuses it before installing anything.
cmake -S "$source" -B "$scratch/local" -DKORVEX_BUILD_TESTS=OFF >/dev/null
if refusal=$(cd "$scratch/local" && cpack -G DEB 2>&1); then
    fail "cpack packed a build configured for /usr/local"
fi
grep -qF -- '-DCMAKE_INSTALL_PREFIX=/usr' <<<"$refusal" ||
    fail "cpack's refusal does not say how to configure: $refusal"

build=$scratch/build
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DKORVEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
packages=("$build"/*.deb)
[ ${#packages[@]} -eq 1 ] || { echo "FAIL: not one .deb: ${packages[*]}"; exit 1; }
deb=${packages[0]}
libdir=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)

same "the package name" korvexcontrol "$(dpkg-deb -f "$deb" Package)"
same "the version" 3.0.0 "$(dpkg-deb -f "$deb" Version)"
same "the architecture" "$(dpkg --print-architecture)" "$(dpkg-deb -f "$deb" Architecture)"
# The library reads desktop entries itself: GLib is no run-time dependency.
if dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -qE '^ *libglib2\.0-0( |$)'; then
    fail "Depends names the GLib runtime: $(dpkg-deb -f "$deb" Depends)"
fi

same "the packaged files" "$(sort <<EOF_LIST
./usr/bin/KorvexControlCmd
./usr/include/KorvexControl/IKorvexController.h
./usr/$libdir/KorvexControl/KorvexFocus
./usr/$libdir/KorvexControl/KorvexWaylandFocus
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

# pkg-config finds nothing but the package's file: the header needs nothing of
# GLib, so neither does the consumer.
consumer=$here/consumer/Consumer.cpp
if answer=$(PKG_CONFIG_PATH='' PKG_CONFIG_LIBDIR="$root/usr/$libdir/pkgconfig" \
    pkg-config --cflags --libs KorvexControl 2>&1); then
    read -r -a flags <<<"$answer"
    "$cxx" -std=c++17 -o "$scratch/pc-consumer" "$consumer" "${flags[@]}" \
        -Wl,-rpath,"$root/usr/$libdir"
    same "the pkg-config consumer's output" "$(printf 'revision 3\nalpha\nalpine\nbeta')" \
        "$(env -i "$scratch/pc-consumer" "$fixtures/data")"
else
    fail "pkg-config over the package alone: $answer"
fi

[ "$failures" -eq 0 ]
