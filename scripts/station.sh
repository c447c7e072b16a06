#!/usr/bin/env bash
# Sets up the monitoring station on Debian 12 (run as root).
#   scripts/station.sh run    install, build, prepare build/station and start the desktop program
#   scripts/station.sh test   install, build and run every test
#   scripts/station.sh package   build the Debian package into build/package (not a set-up step)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${TARVIC_BUILD_DIR:-$ROOT/build}
STATION_DIR=$BUILD_DIR/station

PACKAGES=(
    build-essential cmake ninja-build pkg-config lld
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
    libcurl4-openssl-dev libxml2-dev libsodium-dev libzip-dev
    # reprints are grouped on simplified headlines (traditional → simplified)
    libopencc-dev libopencc-data
    fonts-wqy-microhei
    # Quelm writes .xlsx workbooks
    libxlsxwriter-dev
)
TEST_PACKAGES=(postgresql xvfb xauth openssl x11-utils python3 systemd python3-docx lintian
    python3-aiosmtpd
    # bench_store fills PostgreSQL through libpq's COPY
    libpq-dev)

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
    # A build from nothing compiles the sources of each target in batches of 16 (each batch reads
    # the headers once); a developer's own build keeps one file a unit for short rebuilds.
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 "${launcher[@]}" "$@"
    cmake --build "$BUILD_DIR" -j"$(nproc)"
}

# The program directory of a built station: the programs and the config folder side by side.
# shellcheck source=../dist/prepare-program-dir.sh
. "$ROOT/dist/prepare-program-dir.sh"
prepare_station() {
    prepare_program_dir "$ROOT/dist" "$BUILD_DIR/bin" "$STATION_DIR" copy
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
    # Each test makes a database of its own on first use (tarvic_test_<test>), so that the tests
    # run side by side.
    runuser -u postgres -- psql -qc "alter role tarvic_test createdb"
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
    # The benchmarks are never run as tests; building them here only lengthened the run.
    build -DTARVIC_BUILD_BENCH=OFF
    prepare_station
    # The package is built, installed, checked and removed again on this machine.
    bash "$ROOT/scripts/package-smoke.sh" "$BUILD_DIR"
    start_postgres
    cd "$BUILD_DIR"
    ctest --output-on-failure -j2
    ;;
package)
    install_packages "${PACKAGES[@]}"
    build -DTARVIC_BUILD_TESTS=OFF -DTARVIC_BUILD_BENCH=OFF
    cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$BUILD_DIR/package"
    ls "$BUILD_DIR"/package/*.deb
    ;;
*)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
