#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the plain build's offerscan under valgrind (memcheck) over a small
# provider tree: two bundles with language directories (one strings file in
# UTF-16), a ".service" bundle with request text, a property-list file, a
# plain request text, an ELF tool with a "__services" section, and an
# application list. Fails on any memory error and on any definite leak;
# then checks that the installed cache is valid and holds what the run
# printed.
#
# Usage: tests/valgrind_check.sh [BUILD_DIR]   (default: build)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
offerscan=$build/offerscan
inspect=$build/offerscan-inspect
[[ -x $offerscan && -x $inspect ]] || { echo "valgrind_check: build $build first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/offerscan-valgrind-XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
home=$work/home
tarn=$work/root
services=$home/Library/Services
local=$tarn/LocalLibrary/Services
mkdir -p "$services/Mail.app/French.lproj" "$services/Mail.app/German.lproj" "$services/Speller.service" \
  "$local" "$tarn/TarnLibrary/Services" "$work/elsewhere/Listed.app/English.lproj" "$home/.plinth/services"

cat >"$services/Mail.app/Info.plist" <<'EOF'
{
  TPServices = (
    {
      TPMessage = mailSelection;
      TPPortName = Mail;
      TPSendTypes = (TPStringPboardType, TRFilenamePboardType.rtf);
      TPMenuItem = { default = "Mail Selection"; French = "Mail Selection"; };
      TPKeyEquivalent = { default = M; French = M; };
    },
    {
      TPFilter = convert;
      TPPortName = Conv;
      TPSendTypes = (a);
      TPReturnTypes = (b);
    }
  );
}
EOF
printf '"Mail Selection" = "Envoyer";\n"M" = "E";\n' >"$services/Mail.app/French.lproj/ServicesMenu.strings"
# UTF-16, little-endian after its mark: "Mail Selection" = "Mail \U00dcbertragen";
printf '\xff\xfe' >"$services/Mail.app/German.lproj/ServicesMenu.strings"
printf '"Mail Selection" = "Mail \xdcbertragen";\n' | iconv -f ISO-8859-1 -t UTF-16LE \
  >>"$services/Mail.app/German.lproj/ServicesMenu.strings"
printf '#!/bin/sh\nexit 0\n' >"$services/Mail.app/Mail"
chmod 755 "$services/Mail.app/Mail"

printf 'Spell Checker: speller\nPort: Speller\nExecutable: /bin/sh\nLanguage: English\nLanguage: French\n' \
  >"$services/Speller.service/services"
cat >"$services/Lookup.plist" <<'EOF'
{ TPServices = ({ TPMessage = lookUp; TPPortName = Dict; TPReturnTypes = (TPStringPboardType);
                  TPMenuItem = { default = "Look Up"; English = "Look Up"; }; TPTimeout = 30000; }); }
EOF
printf 'Message: openText\nPort: Editor\nSend Type: TRAsciiPboardType\nMenu Item: Open/Text\nTimeout: 5000\n' \
  >"$local/Editor"

# An ELF tool whose request text is a section of its own.
printf 'Message: wordCount\nPort: Counter\nSend Type: TPStringPboardType\nMenu Item: Count Words\n\0' \
  >"$work/request.txt"
objcopy --add-section __services="$work/request.txt" /bin/true "$tarn/TarnLibrary/Services/wc-tool"
chmod 755 "$tarn/TarnLibrary/Services/wc-tool"

cat >"$work/elsewhere/Listed.app/Info.plist" <<'EOF'
{ TPServices = ({ TPMessage = listed; TPPortName = L; TPSendTypes = (x);
                  TPMenuItem = { default = Listed; English = Listed; }; }); }
EOF
printf '"Listed" = "Listed Service";\n' >"$work/elsewhere/Listed.app/English.lproj/ServicesMenu.strings"
printf '%s\0' "$work/elsewhere/Listed.app" >"$home/.plinth/services/.applist$(uname -m | sed 's/^/./')"

echo "== valgrind: offerscan -v over $(find "$work" -type f | wc -l) files"
HOME=$home TARN_ROOT=$tarn valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
  --show-leak-kinds=definite "$offerscan" -v >"$work/dump.txt"
entries=$(sed -n 's/^Number of entries: //p' "$work/dump.txt")
echo "the run printed ${entries:-no} entries"
[[ $entries == 7 ]] || { echo "valgrind_check: expected 7 entries" >&2; cat "$work/dump.txt" >&2; exit 1; }
HOME=$home TARN_ROOT=$tarn "$inspect" >"$work/inspected.txt"
cmp -s "$work/dump.txt" "$work/inspected.txt" || { echo "valgrind_check: the cache is not what the run printed" >&2; exit 1; }
echo "valgrind_check: no memory error, no definite leak, valid cache"
