#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks of what `cmake --install` and `cpack` make of a built tree, one per call, as the
# desktop, the shell and dpkg will meet it.
# Usage: check.sh CHECK BUILD_DIR STAGE_DIR
#   install   installs the build into STAGE_DIR (prefix /usr), for the other checks
#   files     the installed files, and no others
#   desktop   the desktop entry
#   metainfo  the software-centre entry
#   man       the manual pages
#   mime      the file type
#   completion
#   deb       the Debian package, made in a temporary folder
set -euo pipefail
export LC_ALL=C
check=$1
build=$2
stage=$3
share=$stage/usr/share
mime_type=application/x-nintendo-switch-package

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The long options a program's --help names.
help_options() {
    "$stage/usr/bin/$1" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u
}

expected_files() {
    cat <<'EOF'
usr/bin/quorvel
usr/bin/quorvel-join
usr/bin/quorvel-split
usr/share/applications/quorvel.desktop
usr/share/bash-completion/completions/quorvel
usr/share/bash-completion/completions/quorvel-join
usr/share/bash-completion/completions/quorvel-split
usr/share/doc/quorvel/copyright
usr/share/icons/hicolor/256x256/apps/quorvel.png
usr/share/icons/hicolor/scalable/apps/quorvel.svg
usr/share/man/man1/quorvel-join.1.gz
usr/share/man/man1/quorvel-split.1.gz
usr/share/man/man1/quorvel.1.gz
usr/share/metainfo/io.github.quorvel.Quorvel.metainfo.xml
usr/share/mime/packages/quorvel.xml
EOF
}

check_install() {
    rm -rf "$stage"
    DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
}

check_files() {
    diff <(expected_files) <(cd "$stage" && find . -type f -printf '%P\n' | sort) ||
        fail "the installed files differ from the list (< expected, > installed)"
    for program in quorvel quorvel-split quorvel-join; do
        [ -x "$stage/usr/bin/$program" ] || fail "$program is not executable"
    done
    file -b "$share/icons/hicolor/256x256/apps/quorvel.png" | grep -q '^PNG image data, 256 x 256' ||
        fail "the bitmap icon is not a 256 x 256 PNG"
    file -b "$share/icons/hicolor/scalable/apps/quorvel.svg" | grep -q 'SVG' ||
        fail "the scalable icon is not an SVG"
    cmp -s "$share/doc/quorvel/copyright" "$(dirname "$0")/../../LICENSE" ||
        fail "the copyright file is not the licence"
}

check_desktop() {
    local entry=$share/applications/quorvel.desktop
    desktop-file-validate "$entry" || fail "desktop-file-validate refused the desktop entry"
    grep -qx 'Exec=quorvel %f' "$entry" || fail "the entry does not hand the file to quorvel"
    grep -qx "MimeType=$mime_type;" "$entry" || fail "the entry does not claim $mime_type"
    local icon
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no installed icon is named $icon"
}

check_metainfo() {
    local metainfo=$share/metainfo/io.github.quorvel.Quorvel.metainfo.xml
    appstreamcli validate --no-net --pedantic "$metainfo" >"$work/validate" 2>&1 ||
        fail "appstreamcli refused the metainfo: $(cat "$work/validate")"
    local desktop_id
    desktop_id=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
    [ -f "$share/applications/$desktop_id" ] || fail "the launchable $desktop_id is not installed"
    for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
        [ -x "$stage/usr/bin/$binary" ] || fail "the provided binary $binary is not installed"
    done
    grep -q "<mediatype>$mime_type</mediatype>" "$metainfo" || fail "the metainfo does not provide $mime_type"
    for screenshot in $(sed -n 's:.*<image[^>]*>.*/\(docs/[^<]*\)</image>.*:\1:p' "$metainfo"); do
        [ -f "$(dirname "$0")/../../$screenshot" ] || fail "the screenshot $screenshot is not in the tree"
    done
}

check_man() {
    for program in quorvel quorvel-split quorvel-join; do
        local page=$share/man/man1/$program.1.gz
        # Compressed as Debian does: the most, with no name or time stamp kept.
        file -b "$page" | grep -q '^gzip compressed data, max compression, from Unix' ||
            fail "$program.1.gz is not compressed with gzip -9: $(file -b "$page")"
        ! file -b "$page" | grep -qE 'was "|last modified' ||
            fail "$program.1.gz keeps a name or a time stamp (gzip -n): $(file -b "$page")"
        MANWIDTH=80 man --warnings -l "$page" >"$work/$program.txt" 2>"$work/$program.warnings"
        [ ! -s "$work/$program.warnings" ] || fail "$program.1 renders with warnings: $(cat "$work/$program.warnings")"
        grep -q "^NAME" "$work/$program.txt" || fail "$program.1 has no NAME section"
        for option in $(help_options "$program"); do
            grep -q -- "$option" "$work/$program.txt" || fail "$program.1 does not document $option"
        done
    done
    for program in quorvel-split quorvel-join; do
        grep -q '^EXIT STATUS' "$work/$program.txt" || fail "$program.1 has no exit statuses"
    done
}

check_mime() {
    cp -r "$share/mime" "$work/mime"
    XDG_DATA_DIRS=$work update-mime-database "$work/mime" 2>"$work/warnings" ||
        fail "update-mime-database refused the file type"
    [ ! -s "$work/warnings" ] || fail "update-mime-database warned: $(cat "$work/warnings")"
    grep -qx "50:$mime_type:\*.nsp" "$work/mime/globs2" || fail "no *.nsp glob for $mime_type"
    # A ":cs" flag after the pattern would make the glob match in one case only.
    ! grep -q "^50:$mime_type:\*.nsp:cs" "$work/mime/globs2" || fail "the *.nsp glob is case-sensitive"
}

# Loads each completion the way bash-completion does, by the command's name from the
# installed folder, and prints what it offers for the words given, one per line.
completions() {
    local command=$1
    shift
    (
        cd "$work/files"
        XDG_DATA_DIRS=$share bash -c '
            source /usr/share/bash-completion/bash_completion
            __load_completion "$1" || exit 3
            COMP_WORDS=("$@")
            COMP_CWORD=$(($# - 1))
            COMP_LINE="$*"
            COMP_POINT=${#COMP_LINE}
            COMPREPLY=()
            function=$(complete -p "$1" | sed -E "s/.*-F ([^ ]+).*/\1/")
            "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf "%s\n" "${COMPREPLY[@]}"
        ' completion "$command" "$@" | sed '/^$/d' | sort -u
    )
}

check_completion() {
    mkdir -p "$work/files/Folder" "$work/files/Game_split.nsp"
    touch "$work/files/"{Game.nsp,LOUD.NSP,Mixed.Nsp,-odd.nsp,notes.txt,split.nsp.txt}
    local files
    files=$(printf '%s\n' Folder Game.nsp Game_split.nsp LOUD.NSP Mixed.Nsp -odd.nsp | sort)
    for program in quorvel quorvel-split; do
        diff <(help_options "$program") <(completions "$program" --) ||
            fail "$program completes other options than its --help names (< help, > completed)"
        diff <(echo "$files") <(completions "$program" '') ||
            fail "$program does not complete .nsp files and folders (< expected, > completed)"
        diff <(echo "-odd.nsp") <(completions "$program" -- -) ||
            fail "$program does not complete a file after --"
        [ -z "$(completions "$program" --help '')" ] || fail "$program completes after --help"
    done
    diff <(echo "$files") <(completions quorvel-split --in-place '') ||
        fail "quorvel-split does not complete the file after an option"
    diff <(echo Folder) <(completions quorvel-split --to=F) ||
        fail "quorvel-split does not complete the folder after --to="
    diff <(help_options quorvel-join) <(completions quorvel-join --) ||
        fail "quorvel-join completes other options than its --help names (< help, > completed)"
    diff <(printf '%s\n' Folder Game_split.nsp) <(completions quorvel-join -i '') ||
        fail "quorvel-join does not complete folders"
    diff <(echo "$files") <(completions quorvel-join --compare '') ||
        fail "quorvel-join does not complete the .nsp file after --compare"
    diff <(printf "%s\n" Game.nsp Game_split.nsp) <(completions quorvel-join --compare=G) ||
        fail "quorvel-join does not complete the .nsp file after --compare="
    [ -z "$(completions quorvel-join --help '')" ] || fail "quorvel-join completes after --help"
}

check_deb() {
    (cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) ||
        fail "cpack failed: $(cat "$work/cpack.log")"
    local deb
    deb=$(ls "$work"/quorvel_*.deb)
    [ "$(dpkg-deb -f "$deb" Package)" = quorvel ] || fail "the package is not named quorvel"
    [ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "the package has no section"
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package has no maintainer"
    # Read once: grep -q ends at the first match, and under pipefail a dpkg-deb still
    # writing the next lines would fail the pipe with SIGPIPE.
    local description
    description=$(dpkg-deb -f "$deb" Description)
    [ -n "$description" ] || fail "the package has no description"
    for program in quorvel quorvel-split quorvel-join; do
        grep -qw -- "$program" <<<"$description" ||
            fail "the package's description does not name $program"
    done
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    for package in libqt6svg6 libqt6widgets6 libqt6gui6 libc6 qt6-qpa-plugins; do
        [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends ($depends) lacks $package"
    done
    diff <(expected_files) <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort) ||
        fail "the package holds other files than the list (< expected, > packaged)"
    dpkg-deb -x "$deb" "$work/unpacked"
    for program in quorvel quorvel-split quorvel-join; do
        file -b "$work/unpacked/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
    done
}

"check_$check"
