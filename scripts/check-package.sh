#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh made (or the one named on the command line):
#  - lintian finds no error and no warning (the package's overrides say why for what it notes);
#  - its AppStream metadata passes `appstreamcli validate --pedantic` without a remark and its
#    desktop entry passes desktop-file-validate;
#  - its control fields and files: the dependencies, the folders under /usr, compressed manual pages,
#    the copyright file, units that start the installed runner;
#  - its life cycle, in a scratch root with its own dpkg database (dpkg --root), the packages it
#    depends on recorded there as this computer has them: it installs, its programs start from there
#    (with this computer's libraries), installing it again and upgrading it to a newer version keep
#    a user's sources.txt, history and settings, removing and purging it leave nothing of it behind,
#    and no dpkg step writes into a home folder.
# Exits non-zero on the first failure. Needs the packages of scripts/package-packages.txt.
set -euo pipefail
deb=""
if [ $# -ge 1 ]; then
    deb=$(realpath "$1")
fi
cd "$(dirname "$0")/.."
if [ -z "$deb" ]; then
    debs=(build-release/tessaly_*.deb)
    if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
        echo "check-package: expected one build-release/tessaly_*.deb (make it with scripts/package.sh)" >&2
        exit 1
    fi
    deb=$(realpath "${debs[0]}")
fi

fail() {
    echo "check-package: $*" >&2
    exit 1
}
step() {
    echo "== $*"
}

# The checks reach only the local server they start, whatever proxy the machine names.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY no_proxy NO_PROXY all_proxy ALL_PROXY
. scripts/scratch.sh

field() {
    dpkg-deb --field "$1" "$2"
}
package=$(field "$deb" Package)
version=$(field "$deb" Version)
arch=$(field "$deb" Architecture)
[ "$package" = tessaly ] || fail "the package is named '$package'"
[ "$(basename "$deb")" = "${package}_${version}_${arch}.deb" ] || fail "the file is not named ${package}_${version}_${arch}.deb"
echo "Checking $deb"

# The checking tools keep their caches in a scratch home, not in the home of whoever runs this.
export HOME="$scratch/tools-home"
mkdir -p "$HOME"

step "lintian"
status=0
out=$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1) || status=$?
grep -v '^running with root privileges' <<<"$out" || true
[ "$status" -eq 0 ] || fail "lintian found errors or warnings"

step "control fields"
depends=$(field "$deb" Depends)
# The libraries of the programs (dpkg-shlibdeps) and what the programs load or read at run time.
# libqt6dbus6 is the runner's notification module's; libssl3 holds libcrypto, opened when a file
# is first hashed; SQLite comes with Qt's driver (libqt6sql6-sqlite), whose library the history
# uses.
for needed in libqt6core6 libqt6widgets6 libqt6network6 libqt6sql6 libqt6dbus6 libssl3 \
    libqt6sql6-sqlite ca-certificates tzdata; do
    grep -Eq "(^|[,|] *)$needed( |,|\$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
for name in Maintainer Section Homepage Description; do
    [ -n "$(field "$deb" "$name")" ] || fail "no $name field"
done
[[ "$(field "$deb" Homepage)" == https://* ]] || fail "the Homepage is not an https URL"

contents="$scratch/contents"
dpkg-deb --extract "$deb" "$contents"
outside=$(cd "$contents" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"
for path in usr/bin/tessaly usr/bin/tessaly-fetch usr/share/tessaly/default-sources.txt \
    usr/share/icons/hicolor/scalable/apps/tessaly.svg usr/share/icons/hicolor/64x64/apps/tessaly.png \
    usr/share/man/man1/tessaly.1.gz usr/share/man/man1/tessaly-fetch.1.gz \
    usr/share/bash-completion/completions/tessaly-fetch usr/share/zsh/vendor-completions/_tessaly-fetch \
    usr/lib/systemd/user/tessaly-fetch@.service usr/lib/systemd/user/tessaly-fetch@.timer \
    usr/lib/systemd/user/tessaly-fetch@all.service.d/all-sources.conf \
    usr/share/doc/tessaly/copyright usr/share/doc/tessaly/changelog.gz \
    "usr/lib/$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH)/tessaly/tessaly-notice.so"; do
    [ -f "$contents/$path" ] || fail "not in the package: /$path"
done
# The runner loads the D-Bus libraries only with its module, for --notify: they are no part of its
# start-up.
needed=$(readelf -d "$contents/usr/bin/tessaly-fetch" | grep NEEDED)
grep -qi dbus <<<"$needed" && fail "tessaly-fetch links D-Bus at start-up: $needed"
# Manual pages only compressed, without a name or time stamp in the gzip header (gzip -n), and
# readable by man.
uncompressed=$(find "$contents/usr/share/man" -type f ! -name '*.gz')
[ -z "$uncompressed" ] || fail "manual pages not compressed: $uncompressed"
for page in "$contents"/usr/share/man/man1/*.gz; do
    gzip -t "$page" || fail "$page is no gzip file"
    # Bytes 4 to 7 of a gzip header are the time stamp; byte 3 holds the flag of a stored name.
    header=$(od -An -tx1 -N8 "$page" | tr -d ' \n')
    [ "${header:6:10}" = "0000000000" ] || fail "$page keeps a name or time stamp (not gzip -n)"
    MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null | grep . && fail "man warns about $page"
done
# The pages name the folders of /usr: as printed, without the marks where a folder name may break,
# and with the minus signs as dashes.
page=$(zcat "$contents/usr/share/man/man1/tessaly-fetch.1.gz" | sed 's/\\://g; s/\\-/-/g')
for path in /usr/share/tessaly/default-sources.txt /usr/lib/systemd/user/tessaly-fetch@.service; do
    grep -qF "$path" <<<"$page" || fail "the manual page does not name $path"
done
grep -qx "ExecStart=/usr/bin/tessaly-fetch .*" "$contents/usr/lib/systemd/user/tessaly-fetch@.service" ||
    fail "the service does not start /usr/bin/tessaly-fetch"

step "AppStream and the desktop entry"
metainfo=("$contents"/usr/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] && [ -f "${metainfo[0]}" ] || fail "no single AppStream metadata file"
app_id=$(basename "${metainfo[0]}" .metainfo.xml)
desktop="$contents/usr/share/applications/$app_id.desktop"
[ -f "$desktop" ] || fail "no desktop entry named after the AppStream ID $app_id"
# --no-net: the screenshots' addresses are not fetched. Any remark, even an info or pedantic one,
# fails the check.
out=$(appstreamcli validate --pedantic --no-net --no-color "${metainfo[0]}" 2>&1) || fail "appstreamcli: $out"
grep -Eq '^[IWEP]: ' <<<"$out" && fail "appstreamcli validate --pedantic: $out"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "${metainfo[0]}" ||
    fail "the AppStream metadata has no release $version with a date"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"

step "apt can install it with its dependencies"
# apt's simulation resolves the package's dependencies against this computer's packages.
out=$(apt-get install --simulate --no-install-recommends "$deb" 2>&1) || fail "apt-get install --simulate: $out"
grep -q "^Inst tessaly " <<<"$out" || fail "apt would not install tessaly: $out"

step "life cycle in a scratch root"
root="$scratch/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
# The packages it depends on, as installed here, in the scratch root's database: dpkg then checks
# the dependencies for real. Their files are this computer's, not the scratch root's: their file
# lists are left empty.
depended=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/^ *([^ (:]+).*/\1/' | sort -u)
dpkg-query --status $depended >"$admin/status"
for name in $(dpkg-query --show --showformat='${binary:Package}\n' $depended); do
    : >"$admin/info/$name.list"
done
# dpkg runs with a home of its own that must stay empty; the user's home is another one.
dpkg_home="$scratch/dpkg-home"
home="$scratch/home"
mkdir -p "$dpkg_home" "$home"
dpkg_cmd=(env -i "PATH=$PATH" "HOME=$dpkg_home" LANG=C.UTF-8)
# Without root, fakeroot lets dpkg record the files as root's.
[ "$(id -u)" -eq 0 ] || dpkg_cmd+=(fakeroot)
dpkg_cmd+=(dpkg "--root=$root" "--admindir=$admin")

# Every file, folder and link under the root, the dpkg database apart; and every file of the
# user's home with its checksum.
root_listing() {
    (cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | sort)
}
home_state() {
    (cd "$home" && find . -printf '%y %p\n' | sort && find . -type f -exec sha256sum {} + | sort -k2)
}
dpkg_step() {
    local before
    before=$(home_state)
    "${dpkg_cmd[@]}" "$@" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg $* failed"; }
    if grep -q "warning" "$scratch/dpkg.log"; then
        cat "$scratch/dpkg.log"
        fail "dpkg $* warned"
    fi
    [ "$(home_state)" = "$before" ] || fail "dpkg $* changed the user's home"
    [ -z "$(ls -A "$dpkg_home")" ] || fail "dpkg $* wrote into its home: $(ls -A "$dpkg_home")"
}
installed_version() {
    "${dpkg_cmd[@]}" --status tessaly 2>/dev/null | sed -n 's/^Version: //p'
}
verify() {
    local out
    out=$("${dpkg_cmd[@]}" --verify tessaly 2>&1) || fail "dpkg --verify: $out"
    [ -z "$out" ] || fail "installed files differ from the package's: $out"
}
# The programs as the user starts them: the default folders under the user's home, no display.
runtime="$scratch/runtime"
mkdir -m 700 "$runtime"
user_env=(env -i "PATH=$PATH" "HOME=$home" "XDG_RUNTIME_DIR=$runtime" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen)
as_user() {
    "${user_env[@]}" "$@"
}

empty_root=$(root_listing)
dpkg_step --install "$deb"
[ "$(installed_version)" = "$version" ] || fail "not installed: $version"
verify

out=$(as_user "$root/usr/bin/tessaly-fetch" --version 2>&1) || fail "tessaly-fetch --version: $out"
grep -q "$version" <<<"$out" || fail "tessaly-fetch --version does not say $version: $out"

# The window, on a fresh account: its first start copies the installed default sources (found
# beside the program, under /usr/share/tessaly of the scratch root) into the user's data folder.
user_sources="$home/.local/share/tessaly/sources.txt"
# Started straight from this shell, so the process id is the window's own.
"${user_env[@]}" "$root/usr/bin/tessaly" >"$scratch/window.log" 2>&1 &
window=$!
pids+=("$window")
for _ in $(seq 100); do
    [ -s "$user_sources" ] && break
    kill -0 "$window" 2>/dev/null || break
    sleep 0.1
done
sleep 1
kill -0 "$window" 2>/dev/null || { cat "$scratch/window.log"; fail "the window did not stay up"; }
cmp -s "$user_sources" "$root/usr/share/tessaly/default-sources.txt" ||
    fail "the window's first start did not copy the default sources"
kill -TERM "$window"
status=0
wait "$window" || status=$?
[ "$status" -eq 143 ] || { cat "$scratch/window.log"; fail "the window ended with $status, not by its SIGTERM"; }
grep . "$scratch/window.log" && fail "the window wrote messages"

# The user's own files: a source of their own, fetched once from a local server (which makes the
# history), and settings.
mkdir -p "$scratch/www/mine"
printf 'day one\n' >"$scratch/www/mine/20260302.txt"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$scratch/www" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
pids+=($!)
for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" 2>/dev/null && break
    sleep 0.1
done
printf '\nMine\thttp://127.0.0.1:%s/mine/<YYYY><MM><DD>.txt' "$port" >>"$user_sources"
# With --notify, which loads the installed module (no session bus here: nothing is shown).
out=$(as_user "$root/usr/bin/tessaly-fetch" -q --notify -d "$scratch/downloads" Mine 2026-03-02 2>&1) ||
    fail "tessaly-fetch did not fetch the user's source: $out"
grep -q "notifications are not available" <<<"$out" && fail "the installed runner does not find its module: $out"
cmp -s "$scratch/downloads/20260302.txt" "$scratch/www/mine/20260302.txt" || fail "the fetched file differs: $out"
[ -s "$home/.local/share/tessaly/history.sqlite" ] || fail "the run left no history"
mkdir -p "$home/.config"
cat >"$home/.config/TessalyPrefs.plist" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>MainLeft</key>
	<integer>123</integer>
	<key>MainTop</key>
	<integer>77</integer>
</dict>
</plist>
EOF
user_files=$(home_state)

# The same package again, then a newer version of it (the same files, the version raised).
dpkg_step --install "$deb"
verify
newer_version="$version+1"
dpkg-deb --raw-extract "$deb" "$scratch/newer"
sed -i "s/^Version: .*/Version: $newer_version/" "$scratch/newer/DEBIAN/control"
dpkg-deb --root-owner-group --build "$scratch/newer" "$scratch/newer.deb" >/dev/null
dpkg --compare-versions "$newer_version" gt "$version" || fail "$newer_version is not newer than $version"
dpkg_step --install "$scratch/newer.deb"
[ "$(installed_version)" = "$newer_version" ] || fail "not upgraded to $newer_version"
verify
[ "$(home_state)" = "$user_files" ] || fail "the user's files changed with the upgrade"
out=$(as_user "$root/usr/bin/tessaly-fetch" --list 2>&1) || fail "tessaly-fetch --list after the upgrade: $out"
grep -q "	Mine	http://127.0.0.1:$port/mine/" <<<"$out" || fail "the user's source is gone after the upgrade: $out"
# Reading the list changes nothing.
[ "$(home_state)" = "$user_files" ] || fail "tessaly-fetch --list changed the user's files"

# Removed, and (installed again) purged: nothing of the package is left, in the root or in dpkg's
# database (the package has no configuration files, so removing it forgets it whole), and the
# user's files are as they were.
gone() {
    [ "$(root_listing)" = "$empty_root" ] || fail "$1 left files: $(diff <(echo "$empty_root") <(root_listing) || true)"
    local left
    left=$(cd "$admin/info" && ls | grep '^tessaly\.' || true)
    [ -z "$left" ] || fail "$1 left in dpkg's database: $left"
    ! grep -qx "Package: tessaly" "$admin/status" || fail "$1 left tessaly in dpkg's status"
    [ "$(home_state)" = "$user_files" ] || fail "the user's files changed with $1"
}
dpkg_step --remove tessaly
gone "removing"
dpkg_step --install "$scratch/newer.deb"
dpkg_step --purge tessaly
gone "purging"

echo "check-package: $(basename "$deb") passed"
