# Sourced by the Windows programs' tests under Wine: a scratch folder in
# $work (removed at exit), a Wine prefix of the test's own unless one is
# given, fail() to count failures and finish() to end with them. A test
# with more to undo at exit defines cleanup_more before sourcing this.
work=$(mktemp -d)
# Wine hands the program its arguments and environment converted from the
# locale's character set: without a UTF-8 locale Japanese names arrive broken.
export LC_ALL=C.UTF-8
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX=$work/prefix
  own_prefix=1
fi
cleanup() {
  declare -F cleanup_more >/dev/null && cleanup_more
  [ -n "${own_prefix:-}" ] && wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failures" >&2
    exit 1
  fi
}
