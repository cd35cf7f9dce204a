#!/usr/bin/env bash
# Installs this bundle of 느긋살이 for the current user, without root:
#   <data>/neugeut-desktop/versions/<version>/   this bundle
#   <data>/neugeut-desktop/current               a link to the version in use (the application's updates
#                                                switch it; the version before stays for going back)
#   ~/.local/bin/neugeut-desktop                 the launcher on the PATH
#   <data>/applications/app.neugeut.desktop.desktop and the icons: the applications menu
# where <data> is $XDG_DATA_HOME or ~/.local/share.
#   ./install.sh              install (or reinstall) this version and make it the current one
#   ./install.sh --uninstall  remove the application (the local service's data stays)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data="${XDG_DATA_HOME:-$HOME/.local/share}"
root="$data/neugeut-desktop"
bin="$HOME/.local/bin"
entry="$data/applications/app.neugeut.desktop.desktop"

refresh_menu() {
  command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" 2>/dev/null || true
  command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
}

if [ "${1:-}" = "--uninstall" ]; then
  rm -rf "$root"
  rm -f "$entry"
  [ "$(readlink "$bin/neugeut-desktop" 2>/dev/null)" = "$root/current/bin/neugeut-desktop" ] && rm -f "$bin/neugeut-desktop"
  find "$data/icons/hicolor" -name 'app.neugeut.desktop.*' -delete 2>/dev/null || true
  refresh_menu
  echo "느긋살이를 지웠어요. 로컬 서비스의 데이터(${data}/neugeut)와 화면의 저장된 설정(${data}/app.neugeut.desktop)은 그대로 있어요."
  echo "이것까지 지우려면: rm -rf \"${data}/neugeut\" \"${data}/app.neugeut.desktop\""
  exit 0
fi

if [ ! -f "$here/bundle.json" ] || ! grep -q '"kind":"bundle"' "$here/bundle.json" || [ ! -x "$here/bin/neugeut-desktop" ]; then
  echo "설치하지 못했어요: 이 폴더는 느긋살이 번들이 아니에요 ($here)" >&2
  exit 1
fi
version=$(sed -n 's/.*"version":"\([^"]*\)".*/\1/p' "$here/bundle.json")
case "$version" in
  "" | *[!0-9A-Za-z.+-]*) echo "설치하지 못했어요: 번들의 버전을 읽지 못했어요 ($here/bundle.json)" >&2; exit 1 ;;
esac

# The libraries the application needs come from the system. Every library the two programs link
# directly, with the Debian package that has it (a test keeps this list in step with the binaries); a
# missing library pulled in by one of them is named as it is.
LIBRARY_PACKAGES="
libX11.so.6 libx11-6
libarchive.so.13 libarchive13
libboost_url.so.1.81.0 libboost-url1.81.0
libc.so.6 libc6
libcrypto.so.3 libssl3
libcurl.so.4 libcurl4
libdbusmenu-glib.so.4 libdbusmenu-glib4
libgcc_s.so.1 libgcc-s1
libgdk-3.so.0 libgtk-3-0
libgdk_pixbuf-2.0.so.0 libgdk-pixbuf-2.0-0
libgio-2.0.so.0 libglib2.0-0
libglib-2.0.so.0 libglib2.0-0
libgobject-2.0.so.0 libglib2.0-0
libgtk-3.so.0 libgtk-3-0
libjavascriptcoregtk-4.1.so.0 libjavascriptcoregtk-4.1-0
libm.so.6 libc6
libpq.so.5 libpq5
libsodium.so.23 libsodium23
libsoup-3.0.so.0 libsoup-3.0-0
libsqlite3.so.0 libsqlite3-0
libssl.so.3 libssl3
libstdc++.so.6 libstdc++6
libwebkit2gtk-4.1.so.0 libwebkit2gtk-4.1-0
"
missing=$( (ldd "$here/bin/neugeut-desktop" "$here/bin/neugeut-service" 2>/dev/null || true) | sed -n 's/^\s*\(\S*\) => not found$/\1/p' | sort -u)
if [ -n "$missing" ]; then
  packages=$(for library in $missing; do
    echo "$LIBRARY_PACKAGES" | awk -v so="$library" '$1 == so { print $2 }'
  done | sort -u | tr '\n' ' ')
  echo "먼저 이 라이브러리들이 필요해요:" >&2
  echo "$missing" | sed 's/^/  /' >&2
  [ -n "$packages" ] && echo "Debian에서는: sudo apt install ${packages% }" >&2
  exit 1
fi

mkdir -p "$root/versions"
target="$root/versions/$version"
incoming="$root/versions/.$version.installing"
rm -rf "$incoming"
cp -a "$here/." "$incoming"
if [ -e "$target" ]; then
  # Reinstalling the version in use: move it aside first, so `current` never points at a half-copied folder.
  mv "$target" "$root/versions/.$version.replaced"
fi
mv "$incoming" "$target"
ln -sfn "versions/$version" "$root/.current.new"
mv -T "$root/.current.new" "$root/current"
rm -rf "$root/versions/.$version.replaced"

mkdir -p "$bin" "$data/applications"
ln -sfn "$root/current/bin/neugeut-desktop" "$bin/neugeut-desktop"
sed -e "s|^Exec=.*|Exec=$root/current/bin/neugeut-desktop|" -e "s|^TryExec=.*|TryExec=$root/current/bin/neugeut-desktop|" \
  "$here/share/applications/app.neugeut.desktop.desktop" >"$entry"
(cd "$here/share" && find icons -type f) | while read -r icon; do
  mkdir -p "$data/$(dirname "$icon")"
  cp "$here/share/$icon" "$data/$icon"
done
refresh_menu

echo "느긋살이 $version 버전을 설치했어요: $target"
echo "애플리케이션 메뉴의 '느긋살이'나 터미널의 neugeut-desktop 명령으로 실행해요."
case ":$PATH:" in
  *":$bin:"*) ;;
  *) echo "참고: 터미널에서 실행하려면 $bin 폴더를 PATH에 더해 주세요." ;;
esac
