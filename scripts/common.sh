# Shared by the build scripts: the source folder, the build folders and the
# configure-and-build step.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# build_tree <folder> [cmake options...]
build_tree() {
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" --parallel "$jobs"
}

# with_display <command...>: runs a command under a virtual X display and a
# private session bus, so no dbus-launch outlives it and no real desktop is touched.
# -noreset: Xvfb otherwise resets whenever its last client leaves, and a test
# program connecting during that reset fails to open the display.
with_display() {
  local home
  home=$(mktemp -d)
  HOME=$home NO_AT_BRIDGE=1 dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$@"
  local rc=$?
  rm -rf "$home"
  return $rc
}
