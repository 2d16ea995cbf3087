#!/bin/sh
# Prints the uninstaller's lines for the files of a deploy folder (kt540-config.nsi runs it while it is
# compiled): a Delete for each file, then an RMDir for each folder, deepest first. The uninstaller removes
# what the installer put there and nothing else, so a folder chosen with files of the user's own keeps them.
#   uninstall-list.sh DEPLOY_DIR
set -eu
cd "$1"
find . -type f | sed 's|^\./||' | LC_ALL=C sort | while IFS= read -r file; do
  printf 'Delete "$INSTDIR\\%s"\n' "$(printf '%s' "$file" | tr / '\\')"
done
find . -mindepth 1 -type d | sed 's|^\./||' | awk '{ print gsub("/", "/") "\t" $0 }' | LC_ALL=C sort -rn | cut -f2 |
  while IFS= read -r folder; do
    printf 'RMDir "$INSTDIR\\%s"\n' "$(printf '%s' "$folder" | tr / '\\')"
  done
