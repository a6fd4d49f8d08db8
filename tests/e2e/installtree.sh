#!/usr/bin/env bash
# The installed program: "install" runs cmake --install into a fresh prefix,
# "package" builds the Debian package with CPack, checks its control fields and
# contents and unpacks it with dpkg -x. Either way the tree is checked (the
# program, its data tree under share/vek, the desktop entry, icons and AppStream
# metadata in their places, nothing of the build tree), the validators pass,
# and the installed program, started from an unrelated folder, shows its tray
# icon and the overlay, finds its menus, translations and eye-tracking data, and
# ends cleanly. The eye-tracking module (unless the build leaves it out,
# EYETRACKING=OFF) is installed in lib/vek, loaded when eye tracking is enabled
# and brings its own dependencies; without it the program runs on and says so.
#
# Needs DISPLAY (Xvfb + openbox + trayer), xdotool, xwininfo, desktop-file-utils,
# appstream, dpkg-dev, librsvg2-bin and ImageMagick.
# Usage: installtree.sh install|package <build dir>
set -uo pipefail
source "$(dirname "$0")/lib.sh"

MODE="${1:?install or package}"
BUILD="${2:?build dir}"
EYETRACKING="${EYETRACKING:-ON}"
MODULE=lib/vek/libvekeyetracking.so
WORK="$(mktemp -d "${TMPDIR:-/tmp}/vek-$MODE.XXXXXX")"
LOG="$WORK/state/vek/vek.log"
VEK_PID=""
on_fail() { echo "--- kept: $WORK"; }
cleanup() { [ -n "$VEK_PID" ] && kill -KILL "$VEK_PID" 2>/dev/null; }
trap cleanup EXIT

for tool in desktop-file-validate appstreamcli rsvg-convert compare identify xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is needed (scripts/test installs it)"
done
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY"

# ---- the tree ------------------------------------------------------------------
case "$MODE" in
install)
    PREFIX="$WORK/prefix"
    cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.txt" 2>&1 || fail "cmake --install: $(tail "$WORK/install.txt")"
    ;;
package)
    command -v dpkg-deb >/dev/null || fail "dpkg-deb is needed"
    (cd "$BUILD" && cpack -G DEB -B "$WORK/packages") >"$WORK/cpack.txt" 2>&1 || fail "cpack: $(tail "$WORK/cpack.txt")"
    DEB="$(ls "$WORK"/packages/vek_*.deb 2>/dev/null | head -n1)"
    [ -f "$DEB" ] || fail "no package in $WORK/packages"
    echo "package: $(basename "$DEB")"
    field() { dpkg-deb -f "$DEB" "$1"; }
    [ "$(field Package)" = vek ] || fail "Package: $(field Package)"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
    [ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "Maintainer or Description missing"
    DEPENDS="$(field Depends)"
    echo "Depends: $DEPENDS"
    NAMES="$(tr ',' '\n' <<<"$DEPENDS" | sed -E 's/\(.*\)//; s/\|.*//; s/ //g')"
    # depends_on <name>: a dependency of that name, or of that name and a
    # version number (libopencv-core406).
    depends_on() {
        local n
        for n in $NAMES; do
            [ "$n" = "$1" ] && return 0
            [[ "$n" == "$1"* && "${n#"$1"}" =~ ^[0-9]+$ ]] && return 0
        done
        return 1
    }
    # From the libraries the program links, plus the X11 platform plugin.
    for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6xml6 libqt6network6 libxml2 libx11-6 libxtst6 \
        qt6-qpa-plugins libc6 libstdc++6; do
        depends_on "$dep" || fail "Depends lacks $dep"
    done
    # Those of the eye-tracking module.
    for dep in libopencv-core libopencv-objdetect libopencv-videoio; do
        if [ "$EYETRACKING" = ON ]; then
            depends_on "$dep" || fail "Depends lacks $dep"
        else
            depends_on "$dep" && fail "Depends has $dep without eye tracking"
        fi
    done
    # Every dependency is a package this system knows and has (the package
    # was built here): dpkg would accept it.
    for dep in $NAMES; do
        dpkg-query -W -f='${Status}' "$dep" 2>/dev/null | grep -q 'install ok installed' || fail "dependency $dep is not installed here"
    done
    dpkg-deb -c "$DEB" | awk '{print $NF}' >"$WORK/contents.txt"
    grep -v -E '^\./usr(/|$)' "$WORK/contents.txt" && fail "files outside /usr"
    mkdir -p "$WORK/root"
    dpkg -x "$DEB" "$WORK/root" || fail "dpkg -x"
    PREFIX="$WORK/root/usr"
    ;;
*) fail "unknown mode $MODE" ;;
esac

EYE_FILES=(share/vek/resources/lbpcascade_frontalface.xml
    share/vek/resources/haarcascades/haarcascade_eye_tree_eyeglasses.xml
    share/vek/resources/gui/top.png share/vek/resources/gui/left_selected.png "$MODULE")
[ "$EYETRACKING" = ON ] || EYE_FILES=()
for path in bin/vek share/vek/common/schema.xsd share/vek/config/menus/home.xml \
    share/vek/translations/vek_en_US.qm share/vek/translations/vek_fr_FR.qm "${EYE_FILES[@]}" \
    share/applications/vek.desktop share/icons/hicolor/scalable/apps/vek.svg share/doc/vek/README.md; do
    [ -f "$PREFIX/$path" ] || fail "missing $path"
done
# The program itself never links OpenCV: only the module does.
readelf -d "$PREFIX/bin/vek" | grep -q 'NEEDED.*libopencv' && fail "bin/vek links OpenCV"
if [ "$EYETRACKING" = ON ]; then
    readelf -d "$PREFIX/$MODULE" | grep -q 'NEEDED.*libopencv_videoio' || fail "the module does not link OpenCV"
else
    [ -e "$PREFIX/$MODULE" ] && fail "the module is installed without eye tracking"
fi
for dir in share/vek/profils share/vek/resources/eyes_lookat share/vek/config/boxes lib/vek; do
    [ -d "$PREFIX/$dir" ] || fail "missing folder $dir"
done
[ -x "$PREFIX/bin/vek" ] || fail "bin/vek is not executable"
for finder in "$PREFIX"/share/vek/finders/*.sh; do
    [ -x "$finder" ] || fail "$finder is not executable"
done
METAINFO="$(ls "$PREFIX"/share/metainfo/*.metainfo.xml 2>/dev/null | head -n1)"
[ -f "$METAINFO" ] || fail "no AppStream metadata in share/metainfo"
leftovers="$(cd "$PREFIX" && find . \( -name CMakeFiles -o -name '*.cmake' -o -name .lupdate -o -name .gitkeep \
    -o -name '*.ts' \) -print)"
[ -z "$leftovers" ] || fail "build leftovers installed: $leftovers"
# Only our own top-level folders under share.
others="$(cd "$PREFIX/share" && ls | grep -v -x -E 'vek|applications|icons|metainfo|doc')"
[ -z "$others" ] || fail "unexpected folders in share: $others"
echo "tree: ok"

# ---- validators -------------------------------------------------------------------
out="$(desktop-file-validate "$PREFIX/share/applications/vek.desktop" 2>&1)"
[ $? -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate: $out"
desktop="$PREFIX/share/applications/vek.desktop"
grep -q -E '^Categories=(.*;)?Accessibility;' "$desktop" || fail "no Accessibility category"
grep -q -E '^Categories=(.*;)?Utility;' "$desktop" || fail "no Utility category"
for key in Name Comment Exec Icon Comment\\[fr\\] GenericName\\[fr\\]; do
    grep -q -E "^$key=" "$desktop" || fail "no $key in the desktop entry"
done
grep -q -x 'Icon=vek' "$desktop" || fail "the desktop entry does not use the icon theme's vek"
out="$(appstreamcli validate --no-net "$METAINFO" 2>&1)" || fail "appstreamcli validate: $out"
grep -q '<launchable type="desktop-id">vek.desktop</launchable>' "$METAINFO" || fail "metadata does not launch vek.desktop"
grep -q '<screenshot' "$METAINFO" && grep -q '<release ' "$METAINFO" || fail "metadata lacks screenshots or releases"
echo "validators: ok"

# ---- icons: every size as named, and the SVG shows what the PNGs show --------------
for size in 16 22 24 32 48 64 128 256; do
    png="$PREFIX/share/icons/hicolor/${size}x${size}/apps/vek.png"
    [ -f "$png" ] || fail "missing ${size}x${size} icon"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
done
rsvg-convert -w 256 -h 256 "$PREFIX/share/icons/hicolor/scalable/apps/vek.svg" -o "$WORK/svg.png" || fail "the SVG icon does not render"
error="$(compare -metric MAE "$WORK/svg.png" "$PREFIX/share/icons/hicolor/256x256/apps/vek.png" null: 2>&1 | sed -E 's/.*\((.*)\).*/\1/')"
awk -v e="$error" 'BEGIN { exit !(e < 0.02) }' || fail "the SVG and PNG icons differ (mean error $error)"
echo "icons: ok (SVG against PNG: $error)"

# ---- the installed program runs ---------------------------------------------------
mkdir -p "$WORK/run" "$WORK/home/.config/Omba"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
    XDG_STATE_HOME="$WORK/state"
unset QT_QPA_PLATFORM
cat >"$XDG_CONFIG_HOME/Omba/VEK.conf" <<CONF
[%General]
language=fr_FR
[eyetrack]
camera=$WORK/no-camera.avi
CONF
(cd "$WORK/run" && exec "$PREFIX/bin/vek" --start --eyetracking) >"$WORK/stderr.log" 2>&1 &
VEK_PID=$!
wait_for 20 "the tray icon" tray_icon
wait_for 15 "navigation" log_has "Demarrage de la navigation."
wait_for 10 "the overlay" overlay_window
if [ "$EYETRACKING" = ON ]; then
    wait_for 15 "the eye tracker's cascades" log_has "share/vek/resources/haarcascades/haarcascade_eye_tree_eyeglasses.xml loaded successfully"
    log_has "INFO: Eye-tracking module loaded from $PREFIX/$MODULE" || fail "the module was not loaded from $MODULE"
    log_has "share/vek/resources/lbpcascade_frontalface.xml loaded successfully" || fail "the face cascade was not found"
else
    wait_for 15 "the missing module" log_has "WARNING: Eye tracking is not installed: $PREFIX/$MODULE: no such file"
fi
log_has "INFO: Translation vek_fr_FR loaded" || fail "the French translation was not found"
log_has "INFO: menu Id: Home" || fail "the menus were not found"
for bad in "doesn't exist" "schema.xsd not found" "Failed to load translation vek_" "Could not load classifier" \
    "xml file not valid"; do
    log_has "$bad" && fail "logged: $(grep -F -- "$bad" "$LOG" | head -n1)"
done
stop_process "$VEK_PID" 20
status=$?
VEK_PID=""
[ "$status" -eq 0 ] || fail "exit code $status"

# ---- without the module: the program runs on and says why -----------------------
if [ "$EYETRACKING" = ON ]; then
    rm -f "$PREFIX/$MODULE"
    : >"$LOG"
    (cd "$WORK/run" && exec "$PREFIX/bin/vek" --start --eyetracking) >"$WORK/stderr2.log" 2>&1 &
    VEK_PID=$!
    wait_for 20 "the tray icon" tray_icon
    wait_for 15 "navigation" log_has "Demarrage de la navigation."
    wait_for 10 "the overlay" overlay_window
    wait_for 15 "the missing module" log_has "WARNING: Eye tracking is not installed: $PREFIX/$MODULE: no such file"
    log_has "loaded successfully" && fail "eye tracking started without its module"
    stop_process "$VEK_PID" 20
    status=$?
    VEK_PID=""
    [ "$status" -eq 0 ] || fail "exit code $status without the module"
    echo "without the module: ok"
fi
echo "PASS"
