#!/usr/bin/env bash
# How often the encoding of a text without a byte-order mark is read right: real texts in the
# Windows pages of their languages, the same in UTF-8 and in UTF-16 LE without a mark
# (bench/encoding_corpus.py), each decided with Automatic and its language's page as the
# fallback, as the window and plaitrex-join decide it; uchardet's verdicts on the same bytes
# beside them for the pages. A verdict is right when the text read in it is the text.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh uchardet gettext manpages-ru manpages-uk manpages-cs manpages-pl manpages-hu \
  manpages-de manpages-fr manpages-es
scripts/build.sh > /dev/null
cmake --build build --target decide_encoding > /dev/null

corpus=${PLAITREX_BENCH_DATA:-bench/data}/encodings
[ -d "$corpus" ] || python3 bench/encoding_corpus.py "$corpus"

verdicts=$(mktemp)
trap 'rm -f "$verdicts"' EXIT
for folder in "$corpus"/*/; do
  page=$(ls "$folder" | grep -v -e '\.UTF-8$' -e '\.UTF-16LE$' | head -1 | sed 's/.*\.//')
  for kind in "$page" UTF-8 UTF-16LE; do
    build/bench/decide_encoding "$page" "$folder"*."$kind" | sed "s/^/plaitrex\t$kind\t/"
  done
  for file in "$folder"*."$page"; do
    printf 'uchardet\t%s\t%s\t%s\n' "$page" "$file" "$(uchardet "$file")"
  done
done > "$verdicts"

python3 - "$verdicts" <<'PYTHON'
import collections, codecs, sys
right = collections.Counter()
total = collections.Counter()
for line in open(sys.argv[1]):
    who, kind, path, verdict = line.rstrip("\n").split("\t")
    text = open(path[: path.rindex(".")] + ".UTF-8", "rb").read().decode("utf-8")
    try:
        read = open(path, "rb").read().decode(codecs.lookup(verdict).name)
    except (LookupError, UnicodeDecodeError):
        read = None
    key = (who, "a Windows page" if kind not in ("UTF-8", "UTF-16LE") else kind)
    total[key] += 1
    right[key] += read == text
for key in sorted(total):
    print(f"{key[0]:9} {key[1]:15} {right[key]:4} of {total[key]} read right")
PYTHON

