#!/usr/bin/env bash
# The frame goals, old code against new, on 1, 2 and 4 pinned cores.
#
# Usage: bench/goals.sh [--build-only] [NEW_BUILD]
#   --build-only  builds old and new, runs nothing
#   NEW_BUILD   a release build of this tree with -DSNOWY_BENCH=ON (default: build); its
#               snowy_bench is brought up to date first.
# Environment:
#   OLD_COMMIT  the code to compare with (default 3c601b3: before the work on these goals)
#   GOALS_DIR   working folder: the old tree, its build and the results (default: build-goals)
#   REPS        repetitions per benchmark, of which the median is taken (default 3, at least 3)
#   CORES       the three core sets (default "10 10,11 10-13")
#   SNOWY_JOBS  build jobs (default 4)
#
# The old tree is built with today's benchmark sources where they compile against it: for each
# file that measures a goal, the newest version (walking back through the history) that compiles
# there, otherwise the old tree's own. Every run holds /tmp/snowy-bench.lock and is pinned with
# taskset; for each core set old, new and new with SNOWY_SCALAR=1 run one after the other. The
# drawing pool sizes itself from the affinity, so 1/2/4 cores mean 1/2/4 drawing threads.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_only=0
if [ "${1:-}" = --build-only ]; then build_only=1; shift; fi
new_build=$(cd "$root" && realpath -m "${1:-build}")
old_commit=${OLD_COMMIT:-3c601b3}
work=$(cd "$root" && realpath -m "${GOALS_DIR:-build-goals}")
reps=${REPS:-3}
cores=(${CORES:-10 10,11 10-13})
jobs=${SNOWY_JOBS:-4}
[ "$reps" -ge 3 ] || reps=3
goal_sources=(bench/frame_bench.cpp bench/ar_bench.cpp bench/ar_camera_bench.cpp)
# The goals' benchmarks; the frame where the benchmark takes them both without the light
# correction and the edge smoothing (the old code's work) and with them (the app's defaults).
filter='BM_Scene2Frame/yuv:[01]/large:[01](/light_correction:(1/smooth_edges:1|0/smooth_edges:0))?$|BM_Scene2SearchingFrame|BM_SyntheticCameraFrame|BM_EncodeCapturePng512|BM_CaptureRender512'

log() { echo "[goals $(date -u +%H:%M:%S)] $*" >&2; }

build_new() {
  log "building new in $new_build"
  [ -f "$new_build/build.ninja" ] || { echo "no build in $new_build" >&2; exit 1; }
  taskset -c 0-9 ninja -C "$new_build" -j "$jobs" snowy_bench >&2
}

# The newest version of a benchmark source (from the working tree, then back through the
# commits that changed it) whose object builds against the old tree; the old one if none does.
pick_source() {
  local file=$1 src=$work/old-src build=$work/old-build
  local object="bench/CMakeFiles/snowy_bench.dir/$(basename "$file").o"
  local candidates=(working $(git -C "$root" log --format=%h "$old_commit..HEAD" -- "$file"))
  for c in "${candidates[@]}"; do
    if [ "$c" = working ]; then cp "$root/$file" "$src/$file"; else
      git -C "$root" show "$c:$file" >"$src/$file"; fi
    if taskset -c 0-9 ninja -C "$build" -j "$jobs" "$object" >"$work/pick.log" 2>&1; then
      log "$file: version $c"
      echo "$file $c" >>"$work/old-sources.txt"
      return
    fi
  done
  cp "$src/$file.own" "$src/$file"
  log "$file: the old tree's own"
  echo "$file old" >>"$work/old-sources.txt"
}

build_old() {
  local src=$work/old-src build=$work/old-build
  local stamp=$work/old-src/.commit
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$old_commit" ]; then
    rm -rf "$src" "$build"
    mkdir -p "$src"
    git -C "$root" archive "$old_commit" | tar -x -C "$src"
    echo "$old_commit" >"$stamp"
  fi
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSNOWY_BENCH=ON \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >"$work/old-configure.log"
  fi
  : >"$work/old-sources.txt"
  log "building old ($old_commit) in $build"
  # The old tree's own benchmark first (so its libraries are built), then one object per try.
  for f in "${goal_sources[@]}"; do
    [ -f "$src/$f.own" ] && cp "$src/$f.own" "$src/$f" || cp "$src/$f" "$src/$f.own"
  done
  taskset -c 0-9 ninja -C "$build" -j "$jobs" snowy_bench >&2
  for f in "${goal_sources[@]}"; do pick_source "$f"; done
  taskset -c 0-9 ninja -C "$build" -j "$jobs" snowy_bench >&2
}

run() {  # label core-set binary [env...]
  local label=$1 set=$2 bin=$3
  shift 3
  local out="$work/results/$label-${set//,/_}.json"
  log "$label on cores $set (load $(cut -d' ' -f1 /proc/loadavg))"
  env "$@" flock /tmp/snowy-bench.lock taskset -c "$set" "$bin" --benchmark_filter="$filter" \
    --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>"$work/results/$label.err"
}

mkdir -p "$work/results"
build_new
build_old
[ "$build_only" = 1 ] && exit 0
for set in "${cores[@]}"; do
  run old "$set" "$work/old-build/bench/snowy_bench"
  run new "$set" "$new_build/bench/snowy_bench"
  run scalar "$set" "$new_build/bench/snowy_bench" SNOWY_SCALAR=1
done
python3 "$root/bench/goals_table.py" "$work/results" "${cores[@]}"
log "old sources: $(tr '\n' ';' <"$work/old-sources.txt")"
