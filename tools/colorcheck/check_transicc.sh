#!/usr/bin/env bash
# Compares colorcheck's converted points with LittleCMS's transicc for the
# same profiles and intent: both results go to CIE Lab through the target
# profile, and every point must agree within Delta E 2 (CIE 1976).
# usage: check_transicc.sh SOURCE TARGET INTENT PROGRAM [WRAPPER-ARGS...]
set -euo pipefail
src=$1 dst=$2 intent=$3
shift 3
ours=$("$@" "$src" "$dst" "$intent" | tr -d '\r')
[ -n "$ours" ] || { echo "no points from $*"; exit 1; }
reference=$(awk '{print $1, $2, $3}' <<<"$ours" | transicc -n -i "$src" -o "$dst" -t "$intent")
ours_lab=$(awk '{print $4, $5, $6}' <<<"$ours" | transicc -n -i "$dst" -o '*Lab' -t 1)
reference_lab=$(transicc -n -i "$dst" -o '*Lab' -t 1 <<<"$reference")
paste -d ' ' <(echo "$ours") <(echo "$ours_lab") <(echo "$reference_lab") | awk '
  NF < 12 { bad = 1; next }
  { d = sqrt(($7 - $10) ^ 2 + ($8 - $11) ^ 2 + ($9 - $12) ^ 2); n++; sum += d
    if (d > max) { max = d; worst = $1 " " $2 " " $3 " -> " $4 " " $5 " " $6 } }
  END {
    if (bad || n == 0) { print "unreadable output"; exit 1 }
    printf "points: %d\nmean delta E: %.3f\nmax delta E: %.3f (%s)\n", n, sum / n, max, worst
    exit max > 2 ? 1 : 0
  }'
