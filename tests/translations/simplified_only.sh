#!/bin/sh
# Writes the characters that are Simplified only, one code point a line ("U+8BBE"), from Unicode's Unihan
# variant data (Unihan_Variants.txt; Debian's unicode-data ships it as Unihan_Variants.txt.bz2): every
# character that has a kTraditionalVariant other than itself. A character that stands in both scripts
# lists itself among its Traditional variants (台: 台 臺 檯 颱) and is not written.
# Usage: simplified_only.sh UNIHAN_VARIANTS OUTPUT
set -eu
variants=$1
output=$2
case $variants in
*.bz2) read_variants() { bzcat "$variants"; } ;;
*) read_variants() { cat "$variants"; } ;;
esac
read_variants | awk -F'\t' '
$1 ~ /^U\+[0-9A-F]+$/ && $2 == "kTraditionalVariant" {
    n = split($3, traditional, " ")
    own = 0
    for (i = 1; i <= n; ++i)
        if (traditional[i] == $1)
            own = 1
    if (!own)
        print $1
}' > "$output.new"
# An empty list would let every text pass.
test -s "$output.new"
mv "$output.new" "$output"
