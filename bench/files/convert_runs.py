#!/usr/bin/python3
# `zel convert` timed as whole processes beside Pillow doing the same work in the same run:
#   bench/files/convert_runs.py ZEL SCRATCH_FOLDER [BASELINE_ZEL]
# makes a 6000 x 4000 photograph-like RGB image, plain and interlaced, a 6324 x 6324 16-bit RGB
# interlaced one, 1,000 pictures (each a pattern of its own, one in seven random noise) and the
# 1,000 PNGs that the program exports from them; then, taking turns with the peer run by run,
# imports each large image to a picture, the 1,000 PNGs to pictures and exports the 1,000 pictures
# to PNGs, each batch into a fresh folder with `zel convert -o`. The peer (Pillow, in one Python
# process) decodes each input and writes the same output file, without flushing it. With a
# second program, the batch export is also timed against it, taking turns the same way. Figures
# are medians; ratios are medians of the runs' ratios, pair by pair. The outputs are removed only
# at the end, since files deleted just before a run slow the file system's choice of new inodes
# (ext4 passes over recently deleted ones) for both programs alike.
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from PIL import Image, ImageFilter

RUNS = int(os.environ.get("RUNS", "5"))
PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pillow_convert.py")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


# Adam7: first row, row step, first column, column step of each pass.
ADAM7 = [(0, 8, 0, 8), (0, 8, 4, 8), (4, 8, 0, 4), (0, 4, 2, 4), (2, 4, 0, 2), (0, 2, 1, 2), (1, 2, 0, 1)]


def write_png(path, width, height, colour_type, bit_depth, row_of, interlaced):
    """Rows unfiltered, the same for the plain and the interlaced file; row_of(y) gives row y's bytes."""
    pixel_bytes = {0: 1, 2: 3, 4: 2, 6: 4}[colour_type] * bit_depth // 8
    compressor = zlib.compressobj(6)
    data = []
    if not interlaced:
        for y in range(height):
            data.append(compressor.compress(b"\0" + row_of(y)))
    else:
        for first_row, row_step, first_column, column_step in ADAM7:
            columns = (width - first_column + column_step - 1) // column_step
            if columns <= 0:
                continue
            for y in range(first_row, height, row_step):
                row = row_of(y)
                pass_row = bytearray(columns * pixel_bytes)
                for byte in range(pixel_bytes):
                    start = first_column * pixel_bytes + byte
                    pass_row[byte::pixel_bytes] = row[start::column_step * pixel_bytes]
                data.append(compressor.compress(b"\0" + bytes(pass_row)))
    data.append(compressor.flush())
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 1 if interlaced else 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", b"".join(data)) + chunk(b"IEND", b""))


def photograph(width, height):
    """Smooth shapes, gradients and some grain: compresses like a photograph, not like flat colour."""
    random.seed(28)
    small = Image.effect_noise((width // 40, height // 40), 90).filter(ImageFilter.GaussianBlur(2))
    shapes = small.resize((width, height), Image.BICUBIC)
    grain = Image.effect_noise((width, height), 24)
    ramp = Image.linear_gradient("L").resize((width, height))
    return Image.merge("RGB", (shapes, Image.blend(ramp, grain, 0.3), Image.blend(shapes, grain, 0.5)))


def make_images(folder, zel):
    images = os.path.join(folder, "images")
    if os.path.exists(os.path.join(images, "done")):
        return images
    os.makedirs(images, exist_ok=True)
    photo = photograph(6000, 4000).tobytes()
    row_bytes = 6000 * 3
    for interlaced, name in ((False, "photo-plain.png"), (True, "photo-interlaced.png")):
        write_png(os.path.join(images, name), 6000, 4000, 2, 8,
                  lambda y: photo[y * row_bytes:(y + 1) * row_bytes], interlaced)
    # Stripes that repeat every 64 pixels: the file is a few hundred kilobytes.
    ramp = b"".join(struct.pack(">HHH", x % 64 * 1000, x % 32 * 2000, 65535 - x % 64 * 500) for x in range(6324))
    write_png(os.path.join(images, "rgb16-interlaced.png"), 6324, 6324, 2, 16, lambda y: ramp, True)
    # 1,000 pictures, each a pattern of its own and one in seven random noise, and their PNGs.
    pictures = os.path.join(images, "pictures")
    os.makedirs(pictures, exist_ok=True)
    header = bytes([0xFD, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x40])
    for n in range(1000):
        if n % 7 == 6:
            body = bytes(random.getrandbits(8) for _ in range(16384))
        else:
            body = bytes(((i * (n + 3)) >> (n % 5)) & (0xFF if (i // 80) % (n % 9 + 2) else 0) for i in range(16384))
        with open(os.path.join(pictures, "picture-%04d.pic" % n), "wb") as f:
            f.write(header + body)
    os.makedirs(os.path.join(images, "batch"), exist_ok=True)
    subprocess.run([zel, "convert", "-o", os.path.join(images, "batch")] + listed(pictures), check=True)
    open(os.path.join(images, "done"), "w").close()
    return images


def listed(folder):
    return sorted(os.path.join(folder, name) for name in os.listdir(folder))


def timed(command):
    """Wall seconds and peak memory in bytes of one run, which must succeed. The peak is counted by
    GNU time, whose own small process is what the command starts from."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        run = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + command,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
        if run.returncode != 0:
            sys.exit("failed (%d): %s\n%s" % (run.returncode, " ".join(command[:4]), run.stderr.decode()))
        return seconds, int(peak.read().split()[-1]) * 1024


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def main():
    zel, scratch = os.path.abspath(sys.argv[1]), sys.argv[2]
    baseline = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    os.makedirs(scratch, exist_ok=True)
    images = make_images(scratch, zel)
    batch = listed(os.path.join(images, "batch"))
    pictures = listed(os.path.join(images, "pictures"))
    work = tempfile.mkdtemp(prefix="png-import.", dir=scratch)
    try:
        counter = [0]

        def fresh():
            counter[0] += 1
            folder = os.path.join(work, "out-%d" % counter[0])
            os.makedirs(folder)
            return folder

        # Each figure: the program's command and the peer's, both made anew for each run.
        figures = {
            "interlaced": (lambda: [zel, "convert", os.path.join(images, "photo-interlaced.png"),
                                    os.path.join(fresh(), "p.pic")],
                           lambda: [sys.executable, PEER, fresh(), os.path.join(images, "photo-interlaced.png")]),
            "plain": (lambda: [zel, "convert", os.path.join(images, "photo-plain.png"), os.path.join(fresh(), "p.pic")],
                      lambda: [sys.executable, PEER, fresh(), os.path.join(images, "photo-plain.png")]),
            "rgb16": (lambda: [zel, "convert", os.path.join(images, "rgb16-interlaced.png"),
                                os.path.join(fresh(), "p.pic")],
                       lambda: [sys.executable, PEER, fresh(), os.path.join(images, "rgb16-interlaced.png")]),
            "batch": (lambda: [zel, "convert", "-o", fresh()] + batch,
                      lambda: [sys.executable, PEER, fresh()] + batch),
            "export": (lambda: [zel, "convert", "-o", fresh()] + pictures,
                       lambda: [sys.executable, PEER, fresh()] + pictures),
        }
        if baseline:
            figures["baseline"] = (figures["export"][0], lambda: [baseline, "convert", "-o", fresh()] + pictures)
        results = {name: {"zel": [], "peer": [], "memory": []} for name in figures}
        for name, (ours, peers) in figures.items():
            timed(ours())  # warm-up of both
            timed(peers())
        for _ in range(RUNS):
            for name, (ours, peers) in figures.items():
                seconds, memory = timed(ours())
                results[name]["zel"].append(seconds)
                results[name]["memory"].append(memory)
                results[name]["peer"].append(timed(peers())[0])
    finally:
        shutil.rmtree(work)

    def ratio(a, b):
        return median([x / y for x, y in zip(a, b)])

    r = results
    lines = [
        ("6000x4000 interlaced import / the same not interlaced", ratio(r["interlaced"]["zel"], r["plain"]["zel"]),
         1.5),
        ("6000x4000 interlaced import / Pillow, the same file", ratio(r["interlaced"]["zel"], r["interlaced"]["peer"]),
         1.0),
        ("6000x4000 plain import / Pillow, the same file", ratio(r["plain"]["zel"], r["plain"]["peer"]), 0),
        ("6324x6324 16-bit RGB interlaced import / Pillow", ratio(r["rgb16"]["zel"], r["rgb16"]["peer"]), 0),
        ("1,000 PNGs to pictures, fresh folder / Pillow unflushed", ratio(r["batch"]["zel"], r["batch"]["peer"]),
         0.75),
        ("1,000 pictures to PNGs, fresh folder / Pillow unflushed", ratio(r["export"]["zel"], r["export"]["peer"]), 0),
    ]
    if baseline:
        lines.append(("1,000 pictures to PNGs / " + os.path.basename(baseline) + " given",
                      ratio(r["baseline"]["zel"], r["baseline"]["peer"]), 0))
    print("\n%d runs each, taking turns with the peer; %d processors" % (RUNS, os.cpu_count()))
    print("%-58s %10s %10s" % ("figure", "zel s", "Pillow s"))
    for name, label in (("interlaced", "6000x4000 interlaced"), ("plain", "6000x4000 not interlaced"),
                        ("rgb16", "6324x6324 16-bit RGB interlaced"), ("batch", "1,000 PNGs to pictures"),
                        ("export", "1,000 pictures to PNGs")):
        print("%-58s %10.3f %10.3f" % (label, median(r[name]["zel"]), median(r[name]["peer"])))
    print("\n%-58s %8s %10s" % ("ratio", "median", "goal"))
    for label, value, goal in lines:
        verdict = "-" if goal == 0 else "<= %.2f%s" % (goal, "" if value <= goal else " MISSED")
        print("%-58s %8.3f %10s" % (label, value, verdict))
    peak = max(r["interlaced"]["memory"]) / (1 << 20)
    seconds = median(r["rgb16"]["zel"])
    print("%-58s %8.1f %10s" % ("6000x4000 interlaced import, peak memory MB", peak,
                                "<= 32%s" % ("" if peak <= 32 else " MISSED")))
    print("%-58s %8.3f %10s" % ("6324x6324 16-bit RGB interlaced import, seconds", seconds,
                                "<= 3%s" % ("" if seconds <= 3 else " MISSED")))


if __name__ == "__main__":
    main()
