#!/usr/bin/env bash
# Makes the pictures of the operator's help (dist/help/images) again after a change of the window:
# builds the desktop test and the companions' window tests, runs them under a virtual X server
# with TARVIC_SCREENSHOT_DIR set, and copies the pictures of the windows and dialogs the help
# shows. Needs xvfb-run (package xvfb); optipng, where installed, makes the pictures smaller.
#   scripts/screenshots.sh            build in build/ (another folder with TARVIC_BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${TARVIC_BUILD_DIR:-$ROOT/build}
IMAGES=$ROOT/dist/help/images

command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (apt-get install xvfb)" >&2; exit 1; }
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
fi
# The desktop program's flow shows the main window and its dialogs; the companions' own tests
# show their windows.
TESTS=(tst_desktopflow tst_quelm tst_mininews tst_sendmailwindow tst_maillist)
cmake --build "$BUILD_DIR" -j2 --target "${TESTS[@]}"

SHOTS=$(mktemp -d)
trap 'rm -rf "$SHOTS"' EXIT
# The real X platform under Xvfb draws what an operator sees; the offscreen one would not use the
# fonts and frames of a desktop. The tests run from their build folder, as CTest runs them.
for test in "${TESTS[@]}"; do
    (cd "$BUILD_DIR" && TARVIC_SCREENSHOT_DIR=$SHOTS QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1280x900x24" "$BUILD_DIR/bin/$test")
done

# The help shows these; a picture missing here means the test no longer opened that window.
PICTURES=(
    CvornDlg-search-unread CvornDlg-listing CvornDlg-article-text CvornDlg-extraction-failed
    CDbSetupDlg CDingshi_sava_Dlg CAddClassDialog CRe_ClassDlg CAddPageDialog SourceHealthWindow
    GlobalSetting Adjustskin CKeyword onautotips Onreplname zereneditor CAdd_moban_dialog
    CMoban_list_dlg AboutBox COutportDocDlg CProcessDocDlg Zhuijia
    QuelmWindow MiniNewsWindow SendMailWindow AddressBookWindow
)
mkdir -p "$IMAGES"
missing=0
for picture in "${PICTURES[@]}"; do
    if [ -f "$SHOTS/$picture.png" ]; then
        cp "$SHOTS/$picture.png" "$IMAGES/$picture.png"
    else
        echo "no picture of $picture" >&2
        missing=1
    fi
done
if command -v optipng >/dev/null; then
    optipng -quiet -o2 -strip all "$IMAGES"/*.png
fi
du -ch "$IMAGES"/*.png | tail -n 1
exit "$missing"
