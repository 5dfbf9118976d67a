# Sourced by the scripts: installs the Debian packages they need when any is
# missing (as root), or prints the apt-get line to run and stops. Scripts run
# side by side (as in CI) take turns at the package manager.

# What the tests of this machine's own build need (scripts/test.sh,
# scripts/sanitize.sh).
tilvar_test_packages=(g++ cmake make octave octave-dev libgtest-dev libbenchmark-dev libmpfr-dev)

tilvar_missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || echo "$pkg"
  done
}

tilvar_ensure_packages() {
  local missing
  missing=$(tilvar_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get install -y" $missing >&2
    exit 1
  fi
  (
    flock 9
    missing=$(tilvar_missing_packages "$@")  # another script may have installed them meanwhile
    [ -z "$missing" ] && exit 0
    echo "Installing:" $missing
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends $missing
  ) 9>"${TMPDIR:-/tmp}/tilvar-packages.lock"
}
