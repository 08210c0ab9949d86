# Sourced by the benches that wait for a window.
# find_window <xdotool search arguments>: the first visible window that matches, once there is one. A search
# fails when a window it looks at goes meanwhile (a closing dialog): it is tried again.
find_window() {
  local found
  until found=$(xdotool search --sync --onlyvisible "$@" 2>/dev/null | head -1) && [ -n "$found" ]; do
    sleep 0.05
  done
  echo "$found"
}
