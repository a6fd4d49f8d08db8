# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/run and scripts/test: packages, build, private X session.
# shellcheck shell=bash

VEK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VEK_BUILD="${VEK_BUILD_DIR:-$VEK_ROOT/build}"

# Switches to the sanitizer build tree (cmake -DVEK_SANITIZE=ON), kept beside the
# normal one so that neither rebuilds the other.
vek_use_sanitizer_tree() {
  VEK_BUILD="${VEK_ASAN_BUILD_DIR:-$VEK_ROOT/build-asan}"
}

# Compiler cache keyed on paths relative to the checkout, so that every clone and
# worktree of the project shares what the others have compiled.
export CCACHE_BASEDIR="$VEK_ROOT"
export CCACHE_NOHASHDIR=1

# Debian 12 packages needed to build, run and test.
VEK_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-translations-l10n libgl-dev
  libxml2-dev libopencv-dev opencv-data opencv-doc
  libx11-dev libxtst-dev libxext-dev
  xvfb xauth openbox trayer x11-utils x11-xserver-utils xdotool imagemagick fonts-dejavu-core dbus-daemon
  at-spi2-core gtk-3-examples
  clang libclang-rt-14-dev
  desktop-file-utils appstream dpkg-dev file librsvg2-bin lintian
  haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
  libpresage-dev libpresage-data wfrench
)

vek_log() { printf '[vek] %s\n' "$*" >&2; }

vek_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the packages that are absent, non-interactively.
vek_install_packages() {
  local missing=() pkg
  for pkg in "${VEK_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  vek_log "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  vek_sudo apt-get update -qq
  vek_sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures and builds incrementally.
vek_build() {
  local generator=()
  if [ ! -f "$VEK_BUILD/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
  fi
  cmake -S "$VEK_ROOT" -B "$VEK_BUILD" "${generator[@]}" "$@"
  # VEK_TARGETS narrows the build (scripts/run needs only the program and its data).
  cmake --build "$VEK_BUILD" -j "$(nproc)" ${VEK_TARGETS:+--target $VEK_TARGETS}
}

# Starts a private X server with a window manager and a tray host; sets DISPLAY
# and VEK_XSESSION_PIDS. vek_stop_xsession stops everything it started.
# VEK_TRAY_HOST chooses the tray: "trayer" (the X11 notification area, the
# default), "sni" (a StatusNotifierItem host on the session bus, as KDE and
# most panels have: status-notifier-watcher and gtk-sni-tray-standalone) or
# "none" (a desktop without a tray, as GNOME is when installed).
vek_start_xsession() {
  local size="${VEK_SCREEN_SIZE:-1280x1024}"
  local fdfile
  fdfile="$(mktemp)"
  # The session runs in process groups of its own: a Ctrl-C reaches VEK and the
  # script, which then stop VEK before its X server.
  setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp +extension XTEST +extension RANDR 3>"$fdfile" 2>/dev/null &
  VEK_XSESSION_PIDS="$!"
  local i
  for i in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  if [ ! -s "$fdfile" ]; then
    vek_log "Xvfb did not start"
    rm -f "$fdfile"
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
  export XDG_SESSION_TYPE=x11
  # A session bus of the session's own, as a desktop has one: the accessibility
  # bus is started through it, and a tray host of the D-Bus protocol would
  # register there (none does unless a test starts one, so the tray is trayer's).
  local bus
  bus="$(mktemp)"
  if dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$bus" 4>"$bus.pid"; then
    export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$bus")"
    VEK_XSESSION_PIDS="$VEK_XSESSION_PIDS $(head -n1 "$bus.pid")"
  else
    vek_log "no session bus: tests that need one will say so"
  fi
  rm -f "$bus" "$bus.pid"
  # Openbox as Debian configures it, without its desktop menus: a right or
  # middle press on the desktop opens a menu that holds the keyboard and the
  # pointer until it is dismissed, so one stray click would leave every later
  # window of the session without input.
  # Without Debian's file (removed by hand), openbox's own defaults.
  local rc openbox_args=(--sm-disable)
  rc="$(mktemp --suffix=.xml)"
  if sed '/<context name="Root">/,/<\/context>/d' /etc/xdg/openbox/rc.xml >"$rc" 2>/dev/null && [ -s "$rc" ]; then
    openbox_args+=(--config-file "$rc")
  fi
  setsid openbox "${openbox_args[@]}" >/dev/null 2>&1 &
  VEK_XSESSION_PIDS="$VEK_XSESSION_PIDS $!"
  for i in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  rm -f "$rc" # read at the start
  local tray="${VEK_TRAY_HOST:-trayer}"
  case "$tray" in
    trayer)
      setsid trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
        --transparent false --tint 0x303030 >/dev/null 2>&1 &
      VEK_XSESSION_PIDS="$VEK_XSESSION_PIDS $!"
      for i in $(seq 1 50); do
        xwininfo -root -children 2>/dev/null | grep -q '"trayer"' && break
        sleep 0.1
      done
      ;;
    sni)
      if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        vek_log "a StatusNotifierItem host needs the session bus"
        return 1
      fi
      setsid status-notifier-watcher >/dev/null 2>&1 &
      VEK_XSESSION_PIDS="$VEK_XSESSION_PIDS $!"
      setsid gtk-sni-tray-standalone --top --end --size 32 >/dev/null 2>&1 &
      VEK_XSESSION_PIDS="$VEK_XSESSION_PIDS $!"
      # Ready once the host has registered with the watcher: Qt then uses it.
      for i in $(seq 1 100); do
        vek_sni_host_registered && break
        sleep 0.1
      done
      vek_sni_host_registered || { vek_log "the StatusNotifierItem host did not register"; return 1; }
      ;;
    none) ;;
    *)
      vek_log "unknown VEK_TRAY_HOST: $tray (trayer, sni or none)"
      return 1
      ;;
  esac
  sleep 0.5
  vek_log "X session on $DISPLAY ($size) with openbox and tray host: $tray"
}

# Whether a StatusNotifierItem host has registered with the watcher on the
# session bus.
vek_sni_host_registered() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:IsStatusNotifierHostRegistered 2>/dev/null | grep -q 'boolean true'
}

vek_stop_xsession() {
  local pid
  for pid in $VEK_XSESSION_PIDS; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $VEK_XSESSION_PIDS; do
    wait "$pid" 2>/dev/null || true
  done
  VEK_XSESSION_PIDS=""
}
