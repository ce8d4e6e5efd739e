# Shared by the build scripts: the source folder, the build folders, the
# configure-and-build step, the virtual display and the stages of the test run.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# VORNELSTEAD_JOBS caps the cores a build or test run uses (default: all).
jobs=${VORNELSTEAD_JOBS:-$(nproc 2>/dev/null || echo 2)}

# build_tree <folder> [cmake options...]
build_tree() {
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" --parallel "$jobs"
}

# with_display <command...>: runs a command under a virtual X display of its
# own and a private session bus, so no dbus-launch outlives it and no real
# desktop is touched. Xvfb picks a free display number itself and tells it
# (-displayfd), so displays started together never collide, as they could when
# each looked for a free number first. -noreset: Xvfb otherwise resets whenever
# its last client leaves, and a test program connecting during that reset fails
# to open the display.
with_display() {
  local work xvfb rc=0
  work=$(mktemp -d)
  mkdir "$work/home"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  until [ -s "$work/display" ]; do
    if ! kill -0 "$xvfb" 2>/dev/null; then
      echo "with_display: Xvfb did not start:" >&2
      cat "$work/xvfb.log" >&2
      rm -rf "$work"
      return 1
    fi
    sleep 0.05
  done
  DISPLAY=":$(head -n 1 "$work/display")" HOME="$work/home" NO_AT_BRIDGE=1 \
    dbus-run-session -- "$@" || rc=$?
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
  return $rc
}

# Stages of a test run. A stage runs in the background with its output in
# build-logs/<name>.log; wait_stages reports each as it ends, with its time,
# and prints the whole log of a stage that failed (each line prefixed with the
# stage's name), so the output of stages that ran side by side never
# interleaves. A step is the same in the foreground.
logs="$top/build-logs"
declare -A stage_of_pid=()

# run_logged <name> <command...>: runs the command with its output in the
# stage's log and the exit status and seconds in build-logs/<name>.status.
run_logged() {
  local name=$1 start=$SECONDS rc=0
  shift
  mkdir -p "$logs"
  "$@" >"$logs/$name.log" 2>&1 </dev/null || rc=$?
  echo "$rc $((SECONDS - start))" >"$logs/$name.status"
  return $rc
}

# report <name>: one line for a stage that passed, its whole log for one that failed.
report() {
  local name=$1 rc=1 seconds=0
  read -r rc seconds <"$logs/$name.status" 2>/dev/null || true
  if [ "$rc" -eq 0 ]; then
    printf '== %s: passed in %d:%02d\n' "$name" $((seconds / 60)) $((seconds % 60))
    return 0
  fi
  printf '== %s: FAILED (exit %s) after %d:%02d; its log (build-logs/%s.log):\n' \
    "$name" "$rc" $((seconds / 60)) $((seconds % 60)) "$name"
  sed "s/^/[$name] /" "$logs/$name.log"
  printf '== %s: FAILED\n' "$name"
  return 1
}

# heavy <command...>: runs a build at a lower priority, so the tests running
# beside it get the processor as soon as they need it and their time limits
# hold on a busy machine.
heavy() (
  renice -n 10 -p "$BASHPID" >/dev/null 2>&1 || true
  "$@"
)

# idle <command...>: runs a command at the lowest priority, on the processor
# time the builds and tests leave.
idle() (
  renice -n 19 -p "$BASHPID" >/dev/null 2>&1 || true
  "$@"
)

# run_step <name> <command...>: a stage in the foreground.
run_step() {
  local name=$1
  echo "== $name: started"
  run_logged "$@" || true
  report "$name"
}

# start_stage <name> <command...>: a stage in the background.
start_stage() {
  local name=$1
  echo "== $name: started"
  run_logged "$@" &
  stage_of_pid[$!]=$name
}

# wait_stages: waits for every stage started, reporting each as it ends; fails
# when one did.
wait_stages() {
  local pid failed=0
  while [ ${#stage_of_pid[@]} -gt 0 ]; do
    pid=
    wait -n -p pid "${!stage_of_pid[@]}" || true
    [ -n "$pid" ] || break
    report "${stage_of_pid[$pid]}" || failed=1
    unset "stage_of_pid[$pid]"
  done
  return $failed
}
