#!/usr/bin/env bash
# scripts/package and the bundle's install.sh, end to end in a temporary home: two versions of a bundle
# (with stand-in programs) are packaged, installed one after the other, and uninstalled; the Debian
# package holds the same files.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# Stand-ins that run anywhere: what matters here is where the files go.
printf '#!/bin/sh\necho desktop "$@"\n' >"$work/desktop"
printf '#!/bin/sh\necho service "$@"\n' >"$work/service"
chmod +x "$work/desktop" "$work/service"
for version in 0.1.1 0.2.0; do
  "$root/scripts/package" --no-build --out "$work/out" --version "$version" \
    --desktop-program "$work/desktop" --service-program "$work/service" >/dev/null
done
bundle="$work/out/neugeut-desktop-0.1.1-linux-x86_64.tar.gz"
[ -f "$bundle" ] || fail "no bundle"
listing=$(tar -tzf "$bundle" | sort)
for path in bundle.json install.sh bin/neugeut-desktop bin/neugeut-service \
  share/applications/app.neugeut.desktop.desktop share/icons/hicolor/256x256/apps/app.neugeut.desktop.png; do
  grep -qx "neugeut-desktop-0.1.1-linux-x86_64/$path" <<<"$listing" || fail "the bundle has no $path"
done
deb="$work/out/neugeut-desktop_0.1.1_amd64.deb"
# (whole outputs first: grep -q would stop reading early and break the pipe)
fields=$(dpkg-deb --field "$deb" Package Version)
grep -qx 'Version: 0.1.1' <<<"$fields" || fail "the package's version: $fields"
contents=$(dpkg-deb -c "$deb")
grep -q './usr/lib/neugeut-desktop/bin/neugeut-service$' <<<"$contents" || fail "the package has no service"
marker=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/neugeut-desktop/bundle.json)
grep -q '"kind":"debian"' <<<"$marker" || fail "the package's copy must say it is one"

# Install 0.1.1, then 0.2.0, into a fresh home.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data"
mkdir -p "$HOME"
for version in 0.1.1 0.2.0; do
  tar -C "$work" -xzf "$work/out/neugeut-desktop-$version-linux-x86_64.tar.gz"
  "$work/neugeut-desktop-$version-linux-x86_64/install.sh" >/dev/null
done
app="$XDG_DATA_HOME/neugeut-desktop"
[ "$(readlink "$app/current")" = "versions/0.2.0" ] || fail "current is $(readlink "$app/current")"
[ -d "$app/versions/0.1.1" ] || fail "the previous version went"
[ "$("$HOME/.local/bin/neugeut-desktop" a)" = "desktop a" ] || fail "the launcher"
entry="$XDG_DATA_HOME/applications/app.neugeut.desktop.desktop"
grep -qx "Exec=$app/current/bin/neugeut-desktop" "$entry" || fail "the menu entry: $(cat "$entry")"
grep -qx "Name=느긋살이" "$entry" || fail "the menu entry's name"
[ -f "$XDG_DATA_HOME/icons/hicolor/256x256/apps/app.neugeut.desktop.png" ] || fail "the icon"
[ "$(ls -A "$app/versions" | tr '\n' ' ')" = "0.1.1 0.2.0 " ] || fail "versions holds $(ls -A "$app/versions")"

# Installing the current version again replaces it in place; a folder that is not a bundle is refused.
"$work/neugeut-desktop-0.2.0-linux-x86_64/install.sh" >/dev/null
[ "$(readlink "$app/current")" = "versions/0.2.0" ] || fail "reinstall"
mkdir -p "$work/not-a-bundle"
cp "$work/neugeut-desktop-0.2.0-linux-x86_64/install.sh" "$work/not-a-bundle/"
if "$work/not-a-bundle/install.sh" 2>"$work/err"; then fail "installed a folder that is no bundle"; fi
grep -q "설치하지 못했어요" "$work/err" || fail "the refusal says why"

"$app/current/install.sh" --uninstall >/dev/null
[ ! -e "$app" ] && [ ! -e "$entry" ] && [ ! -e "$HOME/.local/bin/neugeut-desktop" ] || fail "uninstall left files"
echo "package and install: ok"
