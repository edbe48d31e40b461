#!/bin/sh
# check_exports.sh LIB MAP: the dynamic symbols LIB defines are exactly the
# globals that its version script MAP names.
set -eu
lib=$1 map=$2
want=$(sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$map" | sort)
have=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | sort -u)
if [ "$want" != "$have" ]; then
  echo "exports of $lib differ from $map:"
  diff -u "$(printf '%s\n' "$want" > /tmp/want.$$; echo /tmp/want.$$)" \
          "$(printf '%s\n' "$have" > /tmp/have.$$; echo /tmp/have.$$)" || true
  rm -f /tmp/want.$$ /tmp/have.$$
  exit 1
fi
echo "exports of $(basename "$lib") match"
