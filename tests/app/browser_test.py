#!/usr/bin/env python3
"""browser_test.py BINARY SOURCE_DIR: every kind of picture the program draws, as a browser
shows it. Each is parsed as XML, rendered by headless Chromium to a PNG screenshot at its own
size, and its pixels checked: the colours of the curves, the spread, the band, the marked
scenarios, the legend and the force limit where they belong, and not where they do not.
Exits 77 (skipped), saying why, where Chromium or Python's imaging library is missing."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SKIP = 77
SVG = "{http://www.w3.org/2000/svg}"


def skip(why):
    print("browser test skipped: " + why)
    sys.exit(SKIP)


try:
    from PIL import Image
except ImportError:
    skip("Python's imaging library (Debian python3-pil) is not installed")
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
if CHROMIUM is None:
    skip("Chromium (Debian chromium) is not installed")

binary, source = sys.argv[1], sys.argv[2]
controller = os.path.join(source, "examples", "robust-controller.json")
work = tempfile.mkdtemp(prefix="fuzzytune-browser-")
failures = []


def run(*args):
    result = subprocess.run([binary, *args], cwd=work, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        sys.exit("fuzzytune " + " ".join(args) + " failed: " + result.stderr)


def screenshot(name):
    """The picture parsed as XML and rendered at its own size: (root, image)."""
    path = os.path.join(work, name + ".svg")
    root = ET.parse(path).getroot()  # the XML parser's check
    width, height = round(float(root.get("width"))), round(float(root.get("height")))
    png = os.path.join(work, name + ".png")
    subprocess.run([CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                    "--force-device-scale-factor=1", "--user-data-dir=" + os.path.join(work, "profile"),
                    "--window-size=%d,%d" % (width, height), "--screenshot=" + png, "file://" + path],
                   capture_output=True, timeout=120, check=False)
    if not os.path.exists(png):
        sys.exit("Chromium wrote no screenshot of " + name)
    image = Image.open(png).convert("RGB")
    if image.size != (width, height):
        failures.append("%s: screenshot %s, picture %dx%d" % (name, image.size, width, height))
    return root, image


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def over(colour, alpha, ground="#fcfcfc"):
    """`colour` at `alpha` over `ground`, as the browser blends it."""
    return tuple(round(alpha * c + (1 - alpha) * g) for c, g in zip(rgb(colour), rgb(ground)))


def crop(image, box):
    x0, y0, x1, y1 = (max(0, round(v)) for v in box)
    return image.crop((x0, y0, min(x1, image.width), min(y1, image.height))).getdata()


def count(image, box, colour, tolerance=24):
    """Pixels in box (x0, y0, x1, y1) within `tolerance` of `colour` in every channel."""
    target = rgb(colour) if isinstance(colour, str) else colour
    return sum(1 for p in crop(image, box) if all(abs(a - b) <= tolerance for a, b in zip(p, target)))


def tinted(image, box, colour, ground="#fcfcfc", least=0.3):
    """Pixels in box that are `colour` laid over `ground` at an opacity of at least `least`
    (a line's edge, smoothed, is such a blend), the same opacity in every channel."""
    c, g = rgb(colour), rgb(ground)

    def blend(p):
        alphas = []
        for pc, cc, gc in zip(p, c, g):
            if abs(gc - cc) > 40:
                alphas.append((gc - pc) / (gc - cc))
            elif abs(pc - gc) > 40:
                return False
        return bool(alphas) and min(alphas) >= least and max(alphas) <= 1.05 and max(alphas) - min(alphas) <= 0.15

    return sum(1 for p in crop(image, box) if blend(p))


def frames(root):
    """Each chart's heading with its frame (x, y, x + width, y + height)."""
    found = {}
    for chart in root.iter(SVG + "g"):
        if chart.get("class") != "chart":
            continue
        heading = next(t for t in chart.iter(SVG + "text") if t.get("class") == "heading").text
        frame = next(r for r in chart.iter(SVG + "rect") if r.get("class") == "frame")
        x, y = float(frame.get("x")), float(frame.get("y"))
        found[heading] = (x, y, x + float(frame.get("width")), y + float(frame.get("height")))
    return found


def inside(box, margin=2):
    x0, y0, x1, y1 = box
    return (x0 + margin, y0 + margin, x1 - margin, y1 - margin)


def expect(name, what, n, at_least=None, at_most=None):
    print("%s: %s: %d" % (name, what, n))
    if at_least is not None and n < at_least:
        failures.append("%s: %s: %d pixels, expected at least %d" % (name, what, n, at_least))
    if at_most is not None and n > at_most:
        failures.append("%s: %s: %d pixels, expected at most %d" % (name, what, n, at_most))


def limit_rows(root):
    return [float(line.get("y1")) for line in root.iter(SVG + "line") if line.get("class") == "limit"]


LIMIT = "#b8860b"
NAMED = ["#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#7f7f7f", "#17becf"]

# A set of 300 scenarios: every 10th falls, every 40th from the 8th does not settle. Its
# picture draws the spread, the median, the band and the marked scenarios.
scenarios = []
for i in range(300):
    scenario = {"start_angle": 1.5 if i % 10 == 9 else 0.001 * (i % 50)}
    if i % 40 == 7:
        scenario["sensor_noise"] = 0.05
    scenarios.append(scenario)
with open(os.path.join(work, "set.json"), "w") as out:
    json.dump({"scenarios": scenarios}, out)
run("--evaluate", controller, "--scenarios", "set.json", "--force-limit", "120", "--plot", "many.svg")
root, image = screenshot("many")
charts = frames(root)
angle, force = charts["Pole angle"], charts["Force on the cart"]
spread, band = over("#1f5fa8", 0.18), over("#2e8b57", 0.25)
expect("many", "5-95 % spread in the angle chart", count(image, inside(angle), spread, 6), 2000)
expect("many", "5-95 % spread in the force chart", count(image, inside(force), spread, 6), 2000)
expect("many", "no band in the force chart", count(image, inside(force), band, 6), at_most=0)
for chart, box in (("angle", angle), ("force", force)):
    expect("many", "fallen scenarios in the %s chart" % chart, tinted(image, inside(box), "#c0392b", least=0.4), 100)
    expect("many", "unsettled scenarios in the %s chart" % chart, tinted(image, inside(box), "#e67e22", least=0.4), 100)
expect("many", "force limit outside the force chart", tinted(image, angle, LIMIT, least=0.5), at_most=0)
rows = limit_rows(root)
if len(rows) != 2:
    failures.append("many: %d force limit lines in the document, expected 2" % len(rows))
for row in rows:
    expect("many", "force limit line at y %.1f" % row,
           tinted(image, (force[0], row - 1, force[2], row + 2), LIMIT, least=0.5), (force[2] - force[0]) * 0.5)

# The kicks: eight scenarios, each named in a legend in its colour, with a force limit.
run("--evaluate", controller, "--scenarios", "kicks", "--force-limit", "80", "--plot", "kicks.svg")
root, image = screenshot("kicks")
charts = frames(root)
angle, force = charts["Pole angle"], charts["Force on the cart"]
legend = next(g for g in root.iter(SVG + "g") if g.get("class") == "legend")
swatches = list(legend.iter(SVG + "polyline"))
if len(swatches) != 8:
    failures.append("kicks: %d legend entries, expected 8" % len(swatches))
curves_seen = 0
for k, (colour, swatch) in enumerate(zip(NAMED, swatches)):
    (x0, y0), (x1, _) = (tuple(map(float, point.split(","))) for point in swatch.get("points").split())
    expect("kicks", "legend swatch " + colour, tinted(image, (x0, y0 - 2, x1 + 1, y0 + 3), colour, "#ffffff"), 16)
    # Not the neighbour's colour.
    other = NAMED[(k + 1) % len(NAMED)]
    expect("kicks", "legend swatch %d without %s" % (k, other),
           tinted(image, (x0, y0 - 2, x1 + 1, y0 + 3), other, "#ffffff", least=0.5), at_most=0)
    # A curve is seen over the frame or over the band; one may lie under those drawn after it.
    seen = (tinted(image, inside(angle), colour) + tinted(image, inside(angle), colour, "#%02x%02x%02x" % band) +
            tinted(image, inside(force), colour))
    expect("kicks", "curve " + colour + " in the angle and force charts", seen)
    curves_seen += seen >= 20
expect("kicks", "curves seen, of 8", curves_seen, 7)
for row in limit_rows(root):
    expect("kicks", "force limit line at y %.1f" % row,
           tinted(image, (force[0], row - 1, force[2], row + 2), LIMIT, least=0.5), (force[2] - force[0]) * 0.5)
if len(limit_rows(root)) != 2:
    failures.append("kicks: no force limit lines")
expect("kicks", "force limit in the angle chart", tinted(image, angle, LIMIT, least=0.5), at_most=0)
expect("kicks", "band in the angle chart", count(image, inside(angle), band, 6), 2000)
expect("kicks", "no band in the force chart", count(image, inside(force), band, 6), at_most=0)
surface = charts["Control surface: output over error and error rate"]
expect("kicks", "the surface's blue", tinted(image, inside(surface), "#0000ff", "#ffffff", 0.5), 1000)
expect("kicks", "the surface's red", tinted(image, inside(surface), "#ff0000", "#ffffff", 0.5), 1000)
zoom = next(r for r in root.iter(SVG + "rect") if r.get("class") == "inset-zoom")
x, y = float(zoom.get("x")), float(zoom.get("y"))
expect("kicks", "the zoomed part in the inset",
       count(image, (x, y, x + float(zoom.get("width")), y + float(zoom.get("height"))), "#111111", 30), 20)

# A tuning run over a set scored at a force limit, and one on the nominal run alone.
run("--seed", "1", "--population", "20", "--mutants", "2", "--immigrants", "2", "--generations", "3",
    "--folder", ".", "--trace", "x1.txt", "--scenarios", "robust:250", "--force-limit", "150", "--plot", "runset.svg",
    "--quiet")
root, image = screenshot("runset")
charts = frames(root)
scenario = charts["Best individual's angle in every scenario"]
expect("runset", "spread over the scenarios", count(image, inside(scenario), spread, 8), 300)
expect("runset", "fallen scenarios", tinted(image, inside(scenario), "#c0392b", least=0.4), 100)
force = charts["Force on the cart of the best individual"]
rows = limit_rows(root)
if not rows:
    failures.append("runset: no force limit line")
for row in rows:
    expect("runset", "force limit line at y %.1f" % row,
           tinted(image, (force[0], row - 1, force[2], row + 2), LIMIT, least=0.5), (force[2] - force[0]) * 0.5)

run("--seed", "1", "--population", "100", "--mutants", "75", "--immigrants", "12", "--generations", "300",
    "--folder", ".", "--trace", "x1.txt", "--best", "best.json", "--plot", "run.svg", "--quiet")
root, image = screenshot("run")
charts = frames(root)
lines = {"Best cost per generation (sum of |angle| over the steps)": "#1f5fa8",
         "Pole angle of the best individual": "#b5461f",
         "Force on the cart of the best individual": "#2e8b57"}
for heading, colour in lines.items():
    expect("run", heading, tinted(image, inside(charts[heading]), colour, least=0.5), 100)
    for other in set(lines.values()) - {colour}:
        expect("run", heading + ": " + other + " drawn there",
               tinted(image, inside(charts[heading]), other, least=0.5), at_most=0)
for k, colour in enumerate(["#1f5fa8", "#2e8b57", "#555555", "#c77c0e", "#b5461f"]):
    expect("run", "membership set %d in the output sets" % k, tinted(image, inside(charts["Output sets"]), colour), 20)

# A controller alone (--evaluate without a set).
run("--evaluate", "best.json", "--plot", "controller.svg")
root, image = screenshot("controller")
charts = frames(root)
expect("controller", "the angle", tinted(image, inside(charts["Pole angle"]), "#b5461f", least=0.5), 100)

# The box plot of a sweep: runs that hold (dots) and runs that fell (crosses).
for seed in ("1", "2", "3"):
    run("--seed", seed, "--population", "100", "--mutants", "75", "--immigrants", "12", "--generations", "300",
        "--folder", ".", "--trace", "x1.txt", "--summary", "summary.jsonl", "--quiet")
    run("--seed", seed, "--population", "40", "--mutants", "4", "--immigrants", "4", "--generations", "5",
        "--folder", ".", "--trace", "x1.txt", "--summary", "summary.jsonl", "--quiet")
run("--compare", "summary.jsonl", "--plot", "box.svg")
root, image = screenshot("box")
chart = (90, 50, image.width - 30, 410)
expect("box", "medians", tinted(image, chart, "#c03020", "#ffffff", 0.5), 20)
expect("box", "runs that hold", tinted(image, chart, "#2060a0", "#ffffff", 0.4), 20)
expect("box", "runs that fell", tinted(image, chart, "#c0392b", "#ffffff", 0.4), 20)
expect("box", "the key's dot and cross", tinted(image, (90, 30, image.width, 48), "#2060a0", "#ffffff", 0.4) +
       tinted(image, (90, 30, image.width, 48), "#c0392b", "#ffffff", 0.4), 10)

shutil.rmtree(work, ignore_errors=True)
for failure in failures:
    print("browser test: " + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
