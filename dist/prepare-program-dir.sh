# Prepares a station's program directory; sourced by scripts/station.sh and by the package's
# launcher and maintainer scripts.
#
#   prepare_program_dir SHARE PROGRAMS TARGET copy|link|none
#
# SHARE holds the delivered config/, help and skins and the list `programs`; PROGRAMS the built
# programs. Configuration already in TARGET is the operator's and is never overwritten; the
# programs, help and skins are the installation's and are refreshed.
prepare_program_dir() {
    local share=$1 programs=$2 target=$3 mode=$4 f program
    # The delivered settings name these folders relative to the program directory: the timed
    # backup copies the task file into backup/, the embedded database lives in data/, command
    # files for the companion programs go through temp/, documents are saved in documents/.
    mkdir -p "$target/config" "$target/backup" "$target/data" "$target/temp" "$target/documents" \
        "$target/template"
    for f in "$share"/config/*; do
        [ -e "$f" ] || continue
        [ -e "$target/config/${f##*/}" ] || cp "$f" "$target/config/"
    done
    while read -r program; do
        case "$program" in ''|'#'*) continue ;; esac
        [ -x "$programs/$program" ] || continue
        case "$mode" in
        copy) cp -f "$programs/$program" "$target/" ;;
        link) ln -sfn "$programs/$program" "$target/$program" ;;
        esac
    done < "$share/programs"
    # The update program: the main window starts it as AutoSoftUpdate/AutoUpdate, a folder of its own.
    if [ -x "$programs/AutoSoftUpdate/AutoUpdate" ]; then
        mkdir -p "$target/AutoSoftUpdate"
        case "$mode" in
        copy) cp -f "$programs/AutoSoftUpdate/AutoUpdate" "$target/AutoSoftUpdate/" ;;
        link) ln -sfn "$programs/AutoSoftUpdate/AutoUpdate" "$target/AutoSoftUpdate/AutoUpdate" ;;
        esac
    fi
    if [ -d "$share/help" ]; then cp -rf "$share/help/." "$target/"; fi
    if [ -d "$share/skin" ]; then mkdir -p "$target/skin" && cp -rf "$share/skin/." "$target/skin/"; fi
    return 0
}
