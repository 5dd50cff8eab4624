#!/bin/sh
# Compiles Debian's mecab-ipadic sources into a Japanese test dictionary whose feature strings
# hold what the front end reads: part of speech, pronunciation, reading. Costs, context ids and
# the connection matrix stay those of the real dictionary, so mecab run over the result is a
# reference segmentation for our tokenizer.
#
# Usage: make_ja_test_dict.sh OUTPUT_FOLDER
set -eu

output=$1
source=${MECAB_IPADIC_SOURCE:-/usr/share/mecab/dic/ipadic}
indexer=${MECAB_DICT_INDEX:-/usr/lib/mecab/mecab-dict-index}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sources are EUC-JP; every word line is
# surface,left,right,cost,pos1..pos4,conjugation type,conjugation form,base,reading,pronunciation
for csv in "$source"/*.csv; do
  iconv -f EUC-JP -t UTF-8 "$csv" |
    awk -F, -v OFS=, '{
      reading = (NF >= 12) ? $12 : "*"
      pronunciation = (NF >= 13) ? $13 : "*"
      print $1, $2, $3, $4, $5, pronunciation, reading
    }' >"$work/$(basename "$csv")"
done
iconv -f EUC-JP -t UTF-8 "$source/unk.def" |
  awk -F, -v OFS=, '{ print $1, $2, $3, $4, $5, "*", "*" }' >"$work/unk.def"
for file in char.def matrix.def; do
  iconv -f EUC-JP -t UTF-8 "$source/$file" >"$work/$file"
done
printf 'cost-factor = 800\nbos-feature = BOS/EOS,*,*\nconfig-charset = UTF-8\n' >"$work/dicrc"

mkdir -p "$output"
"$indexer" -d "$work" -o "$output" -f UTF-8 -t UTF-8 >"$work/index.log" 2>&1 ||
  { cat "$work/index.log" >&2; exit 1; }
cp "$work/dicrc" "$output/dicrc"
