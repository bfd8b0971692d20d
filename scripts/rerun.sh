# Sourced by the test scripts. A test that fails is run once more (the machines are noisy), but
# every test that needed it is named at the end of the outermost script, so that each one gets
# mended; a test that fails twice fails the run.
if [ -z "${VANTREL_RERAN:-}" ]; then
  VANTREL_RERAN=$(mktemp)
  export VANTREL_RERAN
  report_reruns() {
    if [ -s "$VANTREL_RERAN" ]; then
      echo
      echo "==== Tests that passed only when run a second time: each one is a fault to mend ===="
      sed 's/^/  /' "$VANTREL_RERAN"
    fi
    rm -f "$VANTREL_RERAN"
  }
  trap report_reruns EXIT
fi
# run_ctest BUILD_DIR COMMAND...: runs the ctest command, then its failures once more.
run_ctest() {
  local failed=$1/Testing/Temporary/LastTestsFailed.log
  shift
  rm -f "$failed"
  "$@" && return 0
  [ -s "$failed" ] || return 1
  echo "Running the failed tests once more:"
  local first
  first=$(cut -d: -f2- "$failed" | sort)
  if "$@" --rerun-failed; then
    echo "$first" >>"$VANTREL_RERAN"
    return 0
  fi
  # Those that failed the first time and not the second; the log now holds the second's.
  comm -23 <(echo "$first") <(cut -d: -f2- "$failed" | sort) >>"$VANTREL_RERAN"
  return 1
}
export -f run_ctest
