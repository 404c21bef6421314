#!/bin/sh
# A private headless Wayland desktop for the portal capture test: pipewire,
# sway (headless, software rendering), the desktop portal with its wlroots and
# GTK back ends, a wallpaper the test painted, then WebKitWebDriver in the
# foreground. Runs inside `dbus-run-session` as an unprivileged user, since
# wlroots compositors refuse to start as root.
#   wayland-session.sh RUNTIME_DIR WALLPAPER_1 WALLPAPER_2 DRIVER_PORT
# Two outputs side by side: HEADLESS-1 (1280×720, the app's) and HEADLESS-2
# (1024×768 to its right), each with its own wallpaper.
# Prints "session: …" lines on stderr; "session: ready" once the portal answers.
set -eu
runtime=$1 wallpaper1=$2 wallpaper2=$3 port=$4
export XDG_RUNTIME_DIR="$runtime" HOME="$runtime/home" XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
unset DISPLAY WAYLAND_DISPLAY

say() { echo "session: $*" >&2; }

# xdg-desktop-portal-wlr aborts without a running pipewire.
pipewire >"$runtime/pipewire.log" 2>&1 &

cat >"$runtime/sway.conf" <<EOF
output HEADLESS-1 resolution 1280x720 position 0 0 bg $wallpaper1 fill
output HEADLESS-2 resolution 1024x768 position 1280 0 bg $wallpaper2 fill
default_border none
focus_follows_mouse no
EOF
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway --unsupported-gpu -c "$runtime/sway.conf" >"$runtime/sway.log" 2>&1 &
sway_pid=$!

i=0
until [ -S "$runtime/wayland-1" ] || [ -S "$runtime/wayland-0" ]; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 $sway_pid 2>/dev/null; then
    say "sway did not start: $(tail -n 3 "$runtime/sway.log" | tr '\n' ' ')"
    exit 3
  fi
  sleep 0.1
done
[ -S "$runtime/wayland-1" ] && WAYLAND_DISPLAY=wayland-1 || WAYLAND_DISPLAY=wayland-0
export WAYLAND_DISPLAY
say "sway on $WAYLAND_DISPLAY"
export SWAYSOCK="$(ls "$runtime"/sway-ipc.*.sock)"
swaymsg create_output >/dev/null
swaymsg focus output HEADLESS-1 >/dev/null

# For the test's own calls into this bus.
echo "$DBUS_SESSION_BUS_ADDRESS" >"$runtime/bus"

# Activated services (the portals) must find the compositor.
dbus-update-activation-environment WAYLAND_DISPLAY XDG_RUNTIME_DIR XDG_CURRENT_DESKTOP XDG_SESSION_TYPE HOME

# Portal front ends that ask before a non-interactive screenshot by an
# unsandboxed app ("" app id) look here first; granted as a user answering
# "always" would, so no dialog waits for an answer nobody gives. (1.16 does
# not ask an unsandboxed app at all.)
gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
  --object-path /org/freedesktop/impl/portal/PermissionStore \
  --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
  screenshot true screenshot '' "['yes']" >/dev/null

i=0
until gdbus introspect --session --dest org.freedesktop.portal.Desktop \
  --object-path /org/freedesktop/portal/desktop 2>/dev/null | grep -q org.freedesktop.portal.Screenshot; do
  i=$((i + 1))
  if [ $i -gt 50 ]; then
    say "the desktop portal offers no Screenshot interface"
    exit 4
  fi
  sleep 0.2
done
say ready

export GDK_BACKEND=wayland
exec WebKitWebDriver --port="$port"
