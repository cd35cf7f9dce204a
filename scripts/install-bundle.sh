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
  echo "느긋살이를 지웠어요. 로컬 서비스의 데이터(${data}/neugeut)는 그대로 있어요."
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

# The libraries the application needs come from the system.
missing=$( (ldd "$here/bin/neugeut-desktop" "$here/bin/neugeut-service" 2>/dev/null || true) | sed -n 's/^\s*\(\S*\) => not found$/\1/p' | sort -u)
if [ -n "$missing" ]; then
  echo "먼저 이 라이브러리들이 필요해요 (Debian: sudo apt install libwebkit2gtk-4.1-0 libcurl4 libarchive13 libsodium23 libsqlite3-0 libpq5):" >&2
  echo "$missing" | sed 's/^/  /' >&2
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
