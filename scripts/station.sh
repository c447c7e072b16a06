#!/usr/bin/env bash
# Sets up the monitoring station on Debian 12 (run as root).
#   scripts/station.sh run    install, build, prepare build/station and start the desktop program
#   scripts/station.sh test   install, build and run every test
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${TARVIC_BUILD_DIR:-$ROOT/build}
STATION_DIR=$BUILD_DIR/station

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
    libcurl4-openssl-dev libxml2-dev libsodium-dev
    fonts-wqy-microhei
)
TEST_PACKAGES=(postgresql xvfb xauth openssl)

install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages: ${missing[*]} (run as root to install them)" >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

build() {
    # A compiler cache, where the machine has one, makes rebuilds of several work trees cheap.
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
    cmake --build "$BUILD_DIR" -j"$(nproc)"
}

# The program directory of an installed station: the programs and the config folder side by
# side. Configuration already there is the operator's and is never overwritten.
prepare_station() {
    mkdir -p "$STATION_DIR/config"
    # The delivered settings name these folders relative to the program directory: the timed
    # backup copies the task file into backup/, the embedded database lives in data/. temp/ is the
    # exchange folder of the companion programs' command files; the station never creates it.
    mkdir -p "$STATION_DIR/backup" "$STATION_DIR/data" "$STATION_DIR/temp"
    local f
    for f in "$ROOT"/dist/config/*; do
        [ -e "$f" ] || continue
        [ -e "$STATION_DIR/config/$(basename "$f")" ] || cp "$f" "$STATION_DIR/config/"
    done
    for program in TarvicYuqing vorncontrol tarvic-collect; do
        [ -x "$BUILD_DIR/bin/$program" ] && cp -f "$BUILD_DIR/bin/$program" "$STATION_DIR/"
    done
    if [ -d "$ROOT/dist/help" ]; then cp -rf "$ROOT/dist/help/." "$STATION_DIR/"; fi
    return 0
}

# A PostgreSQL server on loopback for the store tests; without it those tests run on SQLite only.
start_postgres() {
    command -v pg_lsclusters >/dev/null || return 0
    [ "$(id -u)" -eq 0 ] || return 0
    local version
    version=$(ls /usr/lib/postgresql | sort -n | tail -n 1)
    if ! pg_lsclusters -h | grep -q "^$version main"; then
        pg_createcluster "$version" main >/dev/null
    fi
    pg_ctlcluster "$version" main start 2>/dev/null || true
    for _ in $(seq 1 30); do
        runuser -u postgres -- psql -qAtc 'select 1' >/dev/null 2>&1 && break
        sleep 1
    done
    runuser -u postgres -- psql -qAtc "select 1 from pg_roles where rolname='tarvic_test'" | grep -q 1 \
        || runuser -u postgres -- psql -qc "create role tarvic_test login password 'tarvic_test'"
    runuser -u postgres -- psql -qAtc "select 1 from pg_database where datname='tarvic_test'" | grep -q 1 \
        || runuser -u postgres -- psql -qc "create database tarvic_test owner tarvic_test"
    export TARVIC_TEST_PGSQL="host=127.0.0.1 port=5432 dbname=tarvic_test user=tarvic_test password=tarvic_test"
}

case "${1:-}" in
run)
    install_packages "${PACKAGES[@]}"
    build -DTARVIC_BUILD_TESTS=OFF -DTARVIC_BUILD_BENCH=OFF
    prepare_station
    cd "$STATION_DIR"
    if [ -x ./TarvicYuqing ]; then
        exec ./TarvicYuqing
    fi
    exec ./tarvic-collect
    ;;
test)
    install_packages "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build
    prepare_station
    start_postgres
    cd "$BUILD_DIR"
    ctest --output-on-failure -j2
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
