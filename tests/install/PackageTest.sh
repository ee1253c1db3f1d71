#!/usr/bin/env bash
# Builds the Debian packages from a copy of the source tree as the README says
# (dpkg-buildpackage -b), runs lintian on them, checks their fields, contents
# and binaries, then, in a root of the test's own (an overlay over this
# machine's, in a private mount namespace), installs them with apt-get, runs
# the tool, builds consumers through pkg-config and the CMake package, packages
# one (its Depends must name the library package) and purges them.
#   PackageTest.sh SOURCE_DIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/fixtures

# In the test's own root: install, use and purge the packages.
#   PackageTest.sh --in-root ROOT DEBS_DIR
if [ "${1:-}" = --in-root ]; then
    root=$2 debs=$3
    failures=0
    fail() {
        echo "FAIL: $*" >&2
        failures=$((failures + 1))
    }
    in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
    mkdir -p "$root/pkg"
    mount --bind "$debs" "$root/pkg"
    for mount in proc sys dev; do mount --rbind "/$mount" "$root/$mount"; done
    packages=(korvexcontrol libkorvexcontrol3 korvexcontrol-focus libkorvexcontrol-dev)
    files=()
    for package in "${packages[@]}"; do
        for file in "$debs/${package}"_*.deb; do files+=("/pkg/${file##*/}"); done
    done
    in_root timeout 300 apt-get install -y --no-install-recommends \
        -o DPkg::Lock::Timeout=60 "${files[@]}" >"$debs/apt-install.log" 2>&1 ||
        { cat "$debs/apt-install.log"; exit 1; }
    files=$(in_root dpkg -L "${packages[@]}" | sort -u)

    list=$(in_root env HOME=/nonexistent XDG_DATA_HOME="$fixtures/home" XDG_DATA_DIRS="$fixtures/data" \
        KorvexControlCmd getTargetSpecifiers)
    [ "$list" = alpha,alpine,beta,kde-konsole, ] || fail "the installed tool's list: $list"

    # Over /usr the folders are the system's: pkg-config leaves them out.
    pc() { in_root pkg-config "$@" KorvexControl | sed 's/ *$//'; }
    [ -z "$(pc --cflags)" ] || fail "pkg-config --cflags: $(pc --cflags)"
    [ "$(pc --libs)" = -lKorvexControl ] || fail "pkg-config --libs: $(pc --libs)"
    [ "$(pc --variable=libdir)" = "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" ] ||
        fail "pkg-config's libdir: $(pc --variable=libdir)"
    [ "$(pc --variable=includedir)" = /usr/include ] ||
        fail "pkg-config's includedir: $(pc --variable=includedir)"

    work=/tmp/consumer
    mkdir -p "$root$work/src/debian"
    cp "$here/consumer/Consumer.cpp" "$here/consumer/CMakeLists.txt" "$root$work/src/"
    # shellcheck disable=SC2016
    in_root sh -c "cd $work && c++ -std=c++17 -o pc-consumer src/Consumer.cpp \$(pkg-config --cflags --libs KorvexControl)" ||
        fail "the pkg-config consumer does not build"
    expected=$(printf 'revision 3\nalpha\nalpine\nbeta')
    [ "$(in_root "$work/pc-consumer" "$fixtures/data")" = "$expected" ] ||
        fail "the pkg-config consumer's output: $(in_root "$work/pc-consumer" "$fixtures/data")"

    # A consumer's own package, built through the CMake package: dpkg-shlibdeps
    # gives it a Depends on the library package from the symbols file.
    cat >"$root$work/src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(KorvexConsumer LANGUAGES CXX)
find_package(KorvexControl 3 CONFIG REQUIRED)
add_executable(korvex-consumer Consumer.cpp)
target_compile_features(korvex-consumer PRIVATE cxx_std_17)
target_link_libraries(korvex-consumer PRIVATE KorvexControl::KorvexControl)
install(TARGETS korvex-consumer)
EOF
    cat >"$root$work/src/debian/control" <<'EOF'
Source: korvex-consumer
Section: utils
Priority: optional
Maintainer: Consumer <consumer@example.org>
Build-Depends: debhelper-compat (= 13), cmake, libkorvexcontrol-dev
Standards-Version: 4.6.2

Package: korvex-consumer
Architecture: any
Depends: ${shlibs:Depends}, ${misc:Depends}
Description: consumer of libKorvexControl
 A program built against the library's development package.
EOF
    printf '%s\n' '#!/usr/bin/make -f' '%:' '	dh $@ --buildsystem=cmake' >"$root$work/src/debian/rules"
    chmod +x "$root$work/src/debian/rules"
    cat >"$root$work/src/debian/changelog" <<'EOF'
korvex-consumer (1.0-1) unstable; urgency=medium

  * A consumer.

 -- Consumer <consumer@example.org>  Sun, 03 Jan 2027 00:00:00 +0000
EOF
    if in_root sh -c "cd $work/src && DEB_BUILD_OPTIONS=parallel=2 timeout 300 dpkg-buildpackage -b -uc" \
        >"$debs/consumer-build.log" 2>&1; then
        depends=$(dpkg-deb -f "$root$work"/korvex-consumer_1.0-1_*.deb Depends)
        tr ',' '\n' <<<"$depends" | grep -qxE ' *libkorvexcontrol3 \(>= 3\.0\.0\)' ||
            fail "the consumer's package does not depend on libkorvexcontrol3 (>= 3.0.0): $depends"
    else
        fail "the consumer's package does not build: $(tail -n 20 "$debs/consumer-build.log")"
    fi

    # Purged, the packages leave none of their files behind.
    in_root timeout 300 apt-get purge -y -o DPkg::Lock::Timeout=60 "${packages[@]}" \
        >"$debs/apt-purge.log" 2>&1 || fail "apt-get purge: $(tail -n 20 "$debs/apt-purge.log")"
    while read -r file; do
        [ -n "$file" ] && [ ! -d "$root$file" ] && [ -e "$root$file" ] && fail "left after purge: $file"
    done <<<"$files"
    [ "$failures" -eq 0 ]
    exit
fi

source=$1
# shellcheck source=tests/install/Checks.sh
. "$here/Checks.sh" package
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the package test's own root needs root (a mount namespace and chroot)"
    exit 77
fi
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch

# The source tree's files (tracked and new, not ignored: no build folders),
# copied so that the build leaves the checkout as it was.
tree=$scratch/KorvexControl
mkdir "$tree"
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$source" ls-files -z -co --exclude-standard | (cd "$source" && xargs -0 tar -cf - --) |
        tar -xf - -C "$tree"
else
    (cd "$source" && tar -cf - --exclude='./build*' --exclude=./obj-\* .) | tar -xf - -C "$tree"
fi
if ! (cd "$tree" && DEB_BUILD_OPTIONS=parallel=2 dpkg-buildpackage -b -uc) >"$scratch/build.log" 2>&1; then
    tail -n 40 "$scratch/build.log"
    echo "FAIL: dpkg-buildpackage"
    exit 1
fi
debs=$scratch
version=3.0.0-1 arch=$(dpkg --print-architecture)
deb() { echo "$debs/$1_${version}_$arch.deb"; }

lintian --fail-on error,warning --info "$debs/korvexcontrol_${version}_$arch.changes" \
    >"$scratch/lintian.log" 2>&1 || fail "lintian: $(cat "$scratch/lintian.log")"

# Each package's files (folders, its documentation and overrides aside).
contents() {
    dpkg-deb -c "$(deb "$1")" | grep -v '^d' | sed 's/^\([^ ]* *\)\{5\}\.//' |
        grep -vE '^/usr/share/(doc|lintian)/' | sort
}
same "libkorvexcontrol3's files" "/$libdir/libKorvexControl.so.3 -> libKorvexControl.so.3.0.0
/$libdir/libKorvexControl.so.3.0.0" "$(contents libkorvexcontrol3)"
# The focus helpers (X11 and Wayland): all that the library finds in
# KorvexControl/ beside itself.
for helper in KorvexFocus KorvexWaylandFocus; do
    contents korvexcontrol-focus | grep -qx "/$libdir/KorvexControl/$helper" ||
        fail "korvexcontrol-focus lacks $helper: $(contents korvexcontrol-focus)"
done
outside=$(contents korvexcontrol-focus | grep -v "^/$libdir/KorvexControl/" || true)
[ -z "$outside" ] || fail "korvexcontrol-focus holds files outside KorvexControl/: $outside"
same "libkorvexcontrol-dev's files" "$(sort <<EOF_LIST
/usr/include/KorvexControl/IKorvexController.h
/$libdir/cmake/KorvexControl/KorvexControlConfig.cmake
/$libdir/cmake/KorvexControl/KorvexControlConfigVersion.cmake
/$libdir/cmake/KorvexControl/KorvexControlTargets-none.cmake
/$libdir/cmake/KorvexControl/KorvexControlTargets.cmake
/$libdir/libKorvexControl.so -> libKorvexControl.so.3
/$libdir/pkgconfig/KorvexControl.pc
EOF_LIST
)" "$(contents libkorvexcontrol-dev)"
same "korvexcontrol's files" "/usr/bin/KorvexControlCmd
/usr/share/bash-completion/completions/KorvexControlCmd
/usr/share/man/man1/KorvexControlCmd.1.gz" "$(contents korvexcontrol)"

# A headless install of the library pulls no X or Wayland library: the focus
# helper that links them is only recommended.
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
! field libkorvexcontrol3 Depends | grep -qiE 'xcb|x11|startup-notification|wayland|focus' ||
    fail "the library package depends on a display library: $(field libkorvexcontrol3 Depends)"
# It carries its own C++ runtime and reads desktop entries itself: the C
# library alone.
field libkorvexcontrol3 Depends | grep -qxE 'libc6 \(>= [0-9.]+\)' ||
    fail "the library package depends on more than the C library: $(field libkorvexcontrol3 Depends)"
same "the library package's Recommends" "korvexcontrol-focus (= $version)" \
    "$(field libkorvexcontrol3 Recommends)"
tr ',' '\n' <<<"$(field korvexcontrol Depends)" | grep -qxE ' *libkorvexcontrol3 \(>= 3\.0\.0\)' ||
    fail "the tool's Depends lacks libkorvexcontrol3 (>= 3.0.0): $(field korvexcontrol Depends)"
control=$scratch/control
dpkg-deb -e "$(deb libkorvexcontrol3)" "$control"
grep -qx 'activate-noawait ldconfig' "$control/triggers" || fail "no ldconfig trigger"
grep -q 'IKorvexController6Create' "$control/symbols" || fail "the symbols file lacks Create"
for script in postinst postrm; do
    [ ! -e "$control/$script" ] || ! grep -q ldconfig "$control/$script" ||
        fail "$script calls ldconfig"
done

# The packaged binaries: no RUNPATH or RPATH, bound at start, and none names
# the folder it was built in.
unpacked=$scratch/unpacked
for package in libkorvexcontrol3 korvexcontrol-focus korvexcontrol; do
    dpkg -x "$(deb "$package")" "$unpacked"
done
while read -r file; do
    dynamic=$(readelf -d "$file")
    ! grep -qE '\((RUNPATH|RPATH)\)' <<<"$dynamic" || fail "$file has a RUNPATH or RPATH"
    grep -qE '\(FLAGS\).*BIND_NOW' <<<"$dynamic" || fail "$file is not bound at start (bindnow)"
    ! grep -qaF -- "$tree" "$file" || fail "$file names the build folder"
done < <(find "$unpacked" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' sh {} \; -print)
[ "$(find "$unpacked" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' sh {} \; -print | wc -l)" -eq 4 ] ||
    fail "not four packaged binaries"

# Installed with apt-get in a root of the test's own: an overlay over this
# machine's root, in a mount namespace that ends with the test.  Its mounts
# are kept from the rest of the machine by making the namespace's root
# private, which a chroot (whose root is no mount point) cannot: there this
# part is skipped, and the test with it.
if ! mountpoint -q /; then
    [ "$failures" -eq 0 ] || exit 1
    echo "SKIP: / is no mount point (a chroot): the packages were not installed in a root of their own"
    exit 77
fi
mkdir "$scratch/layers"
unshare --mount --propagation private bash -c '
    set -euo pipefail
    layers=$1
    mount -t tmpfs tmpfs "$layers"
    mkdir "$layers/upper" "$layers/work" "$layers/root"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$layers/upper,workdir=$layers/work" "$layers/root"
    exec "$2" --in-root "$layers/root" "$3"' own-root "$scratch/layers" "$0" "$debs" ||
    fail "in the package test's own root"

[ "$failures" -eq 0 ]
