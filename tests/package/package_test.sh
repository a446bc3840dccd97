#!/bin/sh
# Builds the Debian package from the build folder, unpacks it without installing it, and runs the
# unpacked program: what `apt install ./orvane_*.deb` would put on a machine must work as it is.
# Usage: package_test.sh BUILD_DIR PACKAGE_VERSION PROGRAM_VERSION
set -eu
build=$1
version=$2
program_version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "ÉCHEC : $*" >&2
    exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
deb="$work/out/orvane_${version}_amd64.deb"
[ -f "$deb" ] || fail "pas de $deb : $(ls "$work/out")"

# Debian's own checker accepts it: no error and no warning (its I-level notes, about French words
# in the description for instance, are not failures).
command -v lintian >/dev/null || fail "lintian n'est pas installé"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian"; }

# Dependencies come from the libraries the program links, plus the window's platform plugins.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libqt6widgets6 libxlsxwriter qt6-qpa-plugins; do
    case "$depends" in *"$needed"*) ;; *) fail "Depends sans $needed : $depends" ;; esac
done
[ "$(dpkg-deb -f "$deb" Package)" = orvane ] || fail "nom du paquet"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version du paquet"
# The beta sorts below the final release, which must upgrade it.
dpkg --compare-versions "$version" lt "$program_version" || fail "$version ne précède pas $program_version"
case "$(dpkg-deb -f "$deb" Recommends)" in *xdg-utils*) ;; *) fail "Recommends sans xdg-utils" ;; esac

root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/orvane usr/share/applications/orvane.desktop \
    usr/share/icons/hicolor/scalable/apps/orvane.svg \
    usr/share/icons/hicolor/16x16/apps/orvane.png usr/share/icons/hicolor/48x48/apps/orvane.png \
    usr/share/icons/hicolor/256x256/apps/orvane.png usr/share/man/man1/orvane.1.gz \
    usr/share/doc/orvane/copyright usr/share/doc/orvane/changelog.gz; do
    [ -f "$root/$f" ] || fail "$f manque dans le paquet"
done
desktop-file-validate "$root/usr/share/applications/orvane.desktop" || fail "entrée de menu"
grep -qx 'Exec=orvane' "$root/usr/share/applications/orvane.desktop" || fail "Exec"
grep -qx 'Categories=Office;Finance;' "$root/usr/share/applications/orvane.desktop" ||
    fail "Categories"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/orvane.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "page de manuel : $warnings"

program="$root/usr/bin/orvane"
out=$("$program" --version)
case "$out" in *"v$program_version"*"GPL-3.0-or-later"*) ;; *) fail "--version : $out" ;; esac
"$program" --help | grep -q -- '--eval' || fail "--help"

# A headless evaluation in an empty working folder, with no display at all.
mkdir "$work/cwd"
out=$(cd "$work/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
    ORVANE_CONFIG="$work/none.toml" "$program" --eval 1+1)
[ "$out" = "Résultat : 2.0" ] || fail "--eval 1+1 : $out"
echo "OK $deb"
