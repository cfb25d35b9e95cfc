#!/usr/bin/env bash
# The third-party TWAIN stack for the Windows program tests: Wine's own source manager
# (TWAIN_32.DLL) and its camera source (gphoto2.ds) serving the pictures of a camera that
# libgphoto2 finds without hardware. Run as root; needs the packages of scripts/install-deps.sh.
#
#   scripts/wine-twain-stack.sh set-up DIR [BASE_PREFIX]
#       Makes the camera (an /etc/fstab line and its folder /srv/twaincam/DCIM with A4-sized
#       pictures), a Wine prefix DIR/prefix and a home folder DIR/home of the run's own, and tells
#       the camera source to skip its "Files on Camera" dialog. The prefix is a copy of BASE_PREFIX
#       when that is a prepared prefix (a copy takes a second, wineboot 10 to 25 s), else a new one.
#       Run it with a display (DISPLAY) set. Running it again gives the same state.
#   scripts/wine-twain-stack.sh tear-down DIR
#       Ends the prefix's Wine processes, removes DIR, the /etc/fstab line and the camera folder.
#       Safe to run when nothing or only part of it was set up.
#
# The prefix's Documents folder (where the program writes its run log) links to DIR/home, so runs
# with their own DIR never share a run log. Use the two with WINEPREFIX=DIR/prefix HOME=DIR/home.
set -euo pipefail

readonly camera=/srv/twaincam
readonly fstab=/etc/fstab
# libgphoto2's "disk" port lists every fstab entry whose directory holds a DCIM folder, mounted or
# not: this line is the camera. noauto,nofail: nothing ever mounts it.
readonly fstab_line="twaincam $camera tmpfs noauto,nofail 0 0"
readonly pictures=3

usage() {
  echo "usage: $0 set-up DIR [BASE_PREFIX] | tear-down DIR" >&2
  exit 2
}

set_up_camera() {
  grep -qxF "$fstab_line" "$fstab" || printf '%s\n' "$fstab_line" >>"$fstab"
  local folder="$camera/DCIM/100SCAN"
  mkdir -p "$folder"
  local i name
  for i in $(seq "$pictures"); do
    name=$(printf 'P%02d.JPG' "$i")
    [ -s "$folder/$name" ] && continue
    # An A4 page at 200 dpi, as a camera pointed at a sheet would give it: a bar per page number.
    convert -size 1654x2339 xc:white -fill black \
      -draw "rectangle 200,300 $((300 + 200 * i)),400" "$folder/$name.tmp.jpg"
    mv "$folder/$name.tmp.jpg" "$folder/$name"
  done
}

tear_down_camera() {
  if [ -f "$fstab" ] && grep -qxF "$fstab_line" "$fstab"; then
    local kept
    kept=$(mktemp)
    grep -vxF "$fstab_line" "$fstab" >"$kept" || true
    cat "$kept" >"$fstab"  # keeps the file's owner and mode
    rm -f "$kept"
  fi
  rm -rf "$camera"
}

set_up_prefix() {
  local dir=$1 base=${2:-}
  export WINEPREFIX="$dir/prefix" HOME="$dir/home" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer dialogs
  mkdir -p "$HOME"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    rm -rf "$WINEPREFIX"
    if [ -n "$base" ] && [ -f "$base/system.reg" ]; then
      timeout 60 env WINEPREFIX="$base" wineserver -w  # the base's registry is on disk
      # Hard links to the base's programs and libraries (1.3 GB that Wine only reads); real copies
      # of what it writes: the registry, the .ini files and the users' folders (documents, temp).
      cp -al "$base" "$WINEPREFIX"
      rm -rf "$WINEPREFIX/drive_c/users"
      cp -a "$base/drive_c/users" "$WINEPREFIX/drive_c/users"
      local file
      for file in "$base"/*.reg "$base"/drive_c/windows/*.ini; do
        if [ -f "$file" ]; then cp -a --remove-destination "$file" "$WINEPREFIX/${file#"$base"/}"; fi
      done
    else
      timeout 300 wineboot --init
      timeout 120 wineserver -w
    fi
  fi
  # The user's shell folders link to a Unix home: to this run's own (a copied prefix still names
  # the home of the run that made it).
  local link
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    [ -L "$link" ] || continue
    [ "$(readlink "$link")" = "$HOME" ] || ln -sfn "$HOME" "$link"
  done
  timeout 60 wine reg add 'HKCU\Software\Wine\Gphoto2' /v SkipUI /t REG_DWORD /d 1 /f >/dev/null
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
  timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null
}

tear_down_prefix() {
  local dir=$1
  if [ -f "$dir/prefix/system.reg" ]; then
    timeout 20 env WINEPREFIX="$dir/prefix" wineserver -k 2>/dev/null || true
  fi
  rm -rf "$dir"
}

[ $# -ge 2 ] || usage
command=$1
dir=$(realpath -m "$2")
case "$command" in
  set-up)
    [ $# -le 3 ] || usage
    base=${3:-}
    [ -z "$base" ] || base=$(realpath -m "$base")
    set_up_camera
    set_up_prefix "$dir" "$base"
    ;;
  tear-down)
    [ $# -eq 2 ] || usage
    tear_down_prefix "$dir"
    tear_down_camera
    ;;
  *) usage ;;
esac
