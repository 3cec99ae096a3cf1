#!/usr/bin/env python3
"""Prints the frame goals' table from bench/goals.sh's results (Google Benchmark JSON files
named LABEL-CORESET.json, LABEL being old, new or scalar): medians of the repetitions."""
import json
import re
import sys
from pathlib import Path

LABELS = ("old", "new", "scalar")
# The frame doing the old code's work (no light correction, no edge smoothing; the old benchmark
# has neither argument), and at the app's defaults.
FRAME = r"^BM_Scene2Frame/yuv:{yuv}/large:{large}(/light_correction:0/smooth_edges:0)?$"
DEFAULTS = r"^BM_Scene2Frame/yuv:{yuv}/large:{large}/light_correction:1/smooth_edges:1$"


def load(folder, label, cores):
    path = Path(folder) / f"{label}-{cores.replace(',', '_')}.json"
    if not path.exists():
        return {}
    try:
        results = json.loads(path.read_text())
    except json.JSONDecodeError:  # a run cut short
        return {}
    runs = {}
    for b in results.get("benchmarks", []):
        if b.get("aggregate_name") != "median" or b.get("error_occurred"):
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        entry = {k: v for k, v in b.items() if isinstance(v, (int, float))}
        entry["ms"] = b["real_time"] * scale
        runs[b["run_name"]] = entry
    return runs


def find(runs, pattern, key="ms"):
    for name, entry in runs.items():
        if re.search(pattern, name) and key in entry:
            return entry[key]
    return None


def frame(runs, yuv, large):
    return find(runs, FRAME.format(yuv=yuv, large=large))


def defaults(runs, yuv, large):
    return find(runs, DEFAULTS.format(yuv=yuv, large=large))


def ratio(a, b):
    return a / b if a is not None and b else None


# Each row: measure, goal, and how to read it from one label's runs (and the new runs of the
# same core set, for the scalar-over-SIMD ratios).
def worst_over_tracked(runs, _new, _label):
    # The searching benchmark runs the app as it is: against the tracked frame at its defaults
    # where the benchmark has them.
    tracked = defaults(runs, 1, 1) or frame(runs, 1, 1)
    return ratio(find(runs, r"^BM_Scene2SearchingFrame", "worst_ms"), tracked)


def scalar_over_simd(runs, new, label):
    if label != "scalar":
        return None
    ratios = [ratio(read(runs, y, l), read(new, y, l)) for read in (frame, defaults)
              for y in (0, 1) for l in (0, 1)]
    ratios = [r for r in ratios if r is not None]
    return max(ratios) if ratios else None


ROWS = [
    ("scene 2, 1080×2340, YUV camera, no light correction nor edge smoothing (ms)", "≤ 8 on 4 cores, ≤ 12 on 1",
     lambda r, n, label: frame(r, 1, 1)),
    ("scene 2, 1080×2340, RGBA camera, same (ms)", "≤ 8 on 4 cores, ≤ 12 on 1",
     lambda r, n, label: frame(r, 0, 1)),
    ("scene 2, 750×1334, YUV camera, same (ms)", "≤ 4 on 4 cores", lambda r, n, label: frame(r, 1, 0)),
    ("scene 2, 750×1334, RGBA camera, same (ms)", "≤ 4 on 4 cores", lambda r, n, label: frame(r, 0, 0)),
    ("same 4, at the app's defaults (light correction, smoothed edges): 1080×2340 YUV (ms)", "",
     lambda r, n, label: defaults(r, 1, 1)),
    ("… 1080×2340 RGBA (ms)", "", lambda r, n, label: defaults(r, 0, 1)),
    ("… 750×1334 YUV (ms)", "", lambda r, n, label: defaults(r, 1, 0)),
    ("… 750×1334 RGBA (ms)", "", lambda r, n, label: defaults(r, 0, 0)),
    ("searching, 1080×2340 YUV: median frame (ms)", "",
     lambda r, n, label: find(r, r"^BM_Scene2SearchingFrame", "median_ms")),
    ("searching, 1080×2340 YUV: worst frame (ms)", "",
     lambda r, n, label: find(r, r"^BM_Scene2SearchingFrame", "worst_ms")),
    ("worst searching frame ÷ tracked frame (×)", "≤ 1.5", worst_over_tracked),
    ("scalar ÷ SIMD frame, worst of the four (×)", "≤ 2", scalar_over_simd),
    ("synthetic camera 1280×720, RGBA (ms)", "≤ 2",
     lambda r, n, label: find(r, r"^BM_SyntheticCameraFrame/yuv:0$")),
    ("synthetic camera 1280×720, YUV (ms)", "≤ 2",
     lambda r, n, label: find(r, r"^BM_SyntheticCameraFrame/yuv:1$")),
    ("PNG 512² (ms)", "≤ 3", lambda r, n, label: find(r, r"^BM_EncodeCapturePng512", "png_ms")),
    ("PNG size ÷ libpng default (×)", "≤ 1.05",
     lambda r, n, label: find(r, r"^BM_EncodeCapturePng512", "png_size_over_libpng")),
    ("capture render RGBA ÷ OpenCV, 1 thread (×)", "≤ 0.4",
     lambda r, n, label: find(r, r"^BM_CaptureRender512/yuv:0", "capture_over_opencv")),
    ("capture render YUV ÷ OpenCV, 1 thread (×)", "≤ 0.3",
     lambda r, n, label: find(r, r"^BM_CaptureRender512/yuv:1", "capture_over_opencv")),
    ("capture render RGBA, ours (ms)", "",
     lambda r, n, label: find(r, r"^BM_CaptureRender512/yuv:0", "capture_ms")),
    ("capture render YUV, ours (ms)", "",
     lambda r, n, label: find(r, r"^BM_CaptureRender512/yuv:1", "capture_ms")),
]


def cell(value):
    if value is None:
        return "–"
    return f"{value:.3f}" if value < 10 else f"{value:.2f}"


def main():
    folder, core_sets = sys.argv[1], sys.argv[2:]
    runs = {(label, c): load(folder, label, c) for label in LABELS for c in core_sets}
    names = {c: f"{len(expand(c))} core{'s' if len(expand(c)) > 1 else ''}" for c in core_sets}
    header = ["measure", "goal"] + [f"{label} {names[c]}" for c in core_sets for label in LABELS]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for measure, goal, read in ROWS:
        cells = [measure, goal]
        for c in core_sets:
            new = runs[("new", c)]
            for label in LABELS:
                cells.append(cell(read(runs[(label, c)], new, label)))
        print("| " + " | ".join(cells) + " |")


def expand(core_set):
    cores = []
    for part in core_set.split(","):
        a, _, b = part.partition("-")
        cores.extend(range(int(a), int(b or a) + 1))
    return cores


if __name__ == "__main__":
    main()
