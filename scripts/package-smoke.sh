#!/usr/bin/env bash
# Builds the Debian package from a configured build folder, installs it on this machine, checks
# the desktop program's launcher and the collector service, and removes the package again.
#   scripts/package-smoke.sh BUILD_DIR        (as root; needs Xvfb, python3 and lintian)
set -uo pipefail
BUILD_DIR=$(realpath "$1")
WORK=$(mktemp -d)
passed=0
failed=0
pids=()

cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

check() {
    local name=$1
    shift
    if "$@"; then
        echo "package smoke ok: $name"
        passed=$((passed + 1))
    else
        echo "package smoke FAILED: $name"
        failed=$((failed + 1))
    fi
}

wait_for() { # seconds, then a command that must come true
    local limit=$1 i
    shift
    for ((i = 0; i < limit * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

build_package() {
    rm -rf "$BUILD_DIR/package"
    cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$BUILD_DIR/package" >"$WORK/cpack.log" 2>&1 \
        || { cat "$WORK/cpack.log"; return 1; }
    DEB=$(ls "$BUILD_DIR"/package/tarvic-station_*.deb 2>/dev/null | head -n 1)
    [ -n "$DEB" ]
}

# Errors fail the check; warnings are shown and allowed.
lintian_clean() {
    lintian --fail-on error "$DEB" >"$WORK/lintian.log" 2>&1
    local status=$?
    cat "$WORK/lintian.log"
    [ "$status" -eq 0 ]
}

# Every relative link and picture of the installed README leads to an installed file.
readme_links_resolve() {
    local doc=/usr/share/doc/tarvic-station target missing=0
    while read -r target; do
        target=${target%%#*}
        [ -z "$target" ] && continue
        if [ ! -e "$doc/$target" ]; then
            echo "README link to $target leads nowhere" >&2
            missing=1
        fi
    done < <(grep -o '](\([^)]*\))' "$doc/README.md" | sed 's/^](//; s/)$//' | grep -v '^[a-z]*://')
    [ "$missing" -eq 0 ]
}

install_package() {
    dpkg --purge tarvic-station >/dev/null 2>&1
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$DEB" >"$WORK/install.log" 2>&1 \
        || { cat "$WORK/install.log"; return 1; }
    # The maintainer scripts install quietly: a warning of adduser or any other tool is a fault.
    if grep -i 'warning' "$WORK/install.log"; then return 1; fi
    [ -x /usr/bin/tarvic-station ] && [ -x /usr/lib/tarvic-station/tarvic-collect ] \
        && [ -f /usr/share/applications/tarvic-station.desktop ] && readme_links_resolve \
        && getent passwd tarvic-collect >/dev/null && [ -f /var/lib/tarvic-collect/config/global.xml ]
}

# The desktop program from its launcher, as a user's desktop entry starts it.
desktop_program_starts() {
    local display=:$((90 + RANDOM % 9))
    local home=$WORK/home
    mkdir -p "$home"
    Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
    HOME=$home DISPLAY=$display XDG_DATA_HOME= QT_QPA_PLATFORM=xcb tarvic-station >"$WORK/desktop.log" 2>&1 &
    local launcher=$!
    pids+=("$launcher")
    local dir=$home/.local/share/tarvic-station
    wait_for 30 test -s "$dir/run/TarvicYuqing.pid" || { cat "$WORK/desktop.log"; return 1; }
    sleep 2
    kill -0 "$launcher" 2>/dev/null || { cat "$WORK/desktop.log"; return 1; }
    DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q 'TarvicYuqing' || return 1
    # The program directory holds the delivered configuration and links to the installed programs,
    # and the help that HELP opens with its pictures.
    [ -f "$dir/config/task.xml" ] && [ -L "$dir/TarvicYuqing" ] && [ -d "$dir/data" ] || return 1
    [ -f "$dir/help.html" ] && [ -f "$dir/images/CvornDlg-listing.png" ] || return 1
    kill "$launcher"
}

# A document program linked into the launcher's program directory reads that directory's temp/,
# not the folder its link points to.
linked_document_program_reads_its_station() {
    local dir=$WORK/home/.local/share/tarvic-station output
    [ -L "$dir/out" ] || return 1
    rm -f "$dir/temp/out.dat"
    output=$(cd "$dir" && ./out 2>&1)
    local status=$?
    echo "$output" | tail -n 2
    [ "$status" -eq 2 ] && echo "$output" | grep -qF "$dir/temp/out.dat"
}

unit_verifies() {
    systemd-analyze verify /usr/lib/systemd/system/tarvic-collect.service
}

# The service's own command, run as its user, does one pass over a page of a local site.
service_command_collects() {
    local site=$WORK/site port command output
    mkdir -p "$site"
    {
        echo '<html><head><meta charset="utf-8"><title>list</title></head><body><ul>'
        for n in 1 2 3 4 5; do
            echo "<li><a href=\"/news/$n.html\">本地测试新闻第${n}条标题文字足够长</a></li>"
        done
        echo '</ul></body></html>'
    } >"$site/index.html"
    python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$site" >"$WORK/site.log" 2>&1 &
    pids+=($!)
    wait_for 10 grep -q 'port' "$WORK/site.log" || return 1
    port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$WORK/site.log" | head -n 1)
    local config=/var/lib/tarvic-collect/config
    cp "$config/task.xml" "$WORK/task.xml.saved"
    cat >"$config/task.xml" <<XML
<?xml version="1.0" encoding="GB2312"?>
<config name="smoke">
	<node0 name="local" data="no">
		<node1 name="localsite" data="yes" value="http://127.0.0.1:$port/index.html" lasttime="" cycle="0" editor="" weight="5" area="false" keyword="false"/>
	</node0>
</config>
XML
    chown tarvic-collect:tarvic-collect "$config/task.xml"
    command=$(sed -n 's/^ExecStart=//p' /usr/lib/systemd/system/tarvic-collect.service)
    output=$(cd /var/lib/tarvic-collect && runuser -u tarvic-collect -- $command --once --pause-ms 0 2>&1)
    local status=$?
    echo "$output" | tail -n 3
    cp "$WORK/task.xml.saved" "$config/task.xml"
    [ "$status" -eq 0 ] && echo "$output" | grep -q 'rows stored: 5'
}

removes_cleanly() {
    DEBIAN_FRONTEND=noninteractive dpkg --purge tarvic-station >"$WORK/purge.log" 2>&1 || { cat "$WORK/purge.log"; return 1; }
    [ ! -e /usr/lib/tarvic-station ] && [ ! -e /usr/bin/tarvic-station ] && [ ! -e /var/lib/tarvic-collect ] \
        && ! getent passwd tarvic-collect >/dev/null
}

check "package builds" build_package || true
if [ "$failed" -eq 0 ]; then
    check "package is free of lintian errors" lintian_clean
    check "package installs" install_package
    check "desktop program starts from its launcher" desktop_program_starts
    check "a linked document program reads its station's temp/" linked_document_program_reads_its_station
    check "collector unit verifies" unit_verifies
    check "collector service command collects a local page" service_command_collects
    check "package removes cleanly" removes_cleanly
fi
echo "package smoke: $passed checks passed, $failed failed"
[ "$failed" -eq 0 ]
