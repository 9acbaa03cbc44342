#!/usr/bin/python3
# The peer of bench/files/convert_runs.py: Pillow converting as `zel convert` does, by each input's kind,
#   bench/files/pillow_convert.py OUT_FOLDER FILE...
# a PNG decoded, fitted to the screen with its shape kept (a pHYs chunk gives the shape of its
# pixels), averaged over the area of each screen pixel, thresholded at half and centred on black,
# then written as OUT_FOLDER/NAME.pic (the 7-byte header and the two banks of rows); a .pic file
# read, its two banks of rows put in order and written as OUT_FOLDER/NAME.png, 1 bit a pixel with
# a pHYs chunk. Nothing is flushed.
import os
import sys

from PIL import Image

HEADER = bytes([0xFD, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x40])
WIDTH, HEIGHT, SHOWN_HEIGHT = 640, 200, 480


def fitted(image):
    units_x, units_y = image.info.get("aspect", (1, 1))
    pixel_aspect = units_x / units_y if units_x > 0 and units_y > 0 else 1.0
    image_height = image.height * pixel_aspect
    scale = min(WIDTH / image.width, SHOWN_HEIGHT / image_height)
    width = min(max(int(image.width * scale + 0.5), 1), WIDTH)
    height = min(max(int(image_height * scale * HEIGHT / SHOWN_HEIGHT + 0.5), 1), HEIGHT)
    if image.mode in ("I", "I;16", "I;16B"):
        grey = image.convert("I").resize((width, height), Image.BOX).point(lambda v: v * (1 / 257)).convert("L")
    else:
        grey = image.convert("L").resize((width, height), Image.BOX)
    return grey.point(lambda v: 255 if v >= 128 else 0, "1")


def picture(image):
    screen = Image.new("1", (WIDTH, HEIGHT), 0)
    shown = fitted(image)
    screen.paste(shown, ((WIDTH - shown.width) // 2, (HEIGHT - shown.height) // 2))
    rows = screen.tobytes()
    row_bytes = WIDTH // 8
    banks = [b"".join(rows[y * row_bytes:(y + 1) * row_bytes] for y in range(first, HEIGHT, 2)) + bytes(192)
             for first in (0, 1)]
    return HEADER + banks[0] + banks[1]


def export(name, folder, stem):
    with open(name, "rb") as f:
        body = f.read()[len(HEADER):]
    row_bytes = WIDTH // 8
    bank = len(body) // 2
    rows = b"".join(body[(y & 1) * bank + (y >> 1) * row_bytes:][:row_bytes] for y in range(HEIGHT))
    # 12 : 5 pixels a unit, as the program writes it: each pixel 2.4 times taller than wide.
    Image.frombytes("1", (WIDTH, HEIGHT), rows).save(os.path.join(folder, stem + ".png"), dpi=(12, 5))


def main():
    folder = sys.argv[1]
    for name in sys.argv[2:]:
        stem, kind = os.path.splitext(os.path.basename(name))
        if kind == ".pic":
            export(name, folder, stem)
            continue
        with Image.open(name) as image:
            body = picture(image)
        with open(os.path.join(folder, stem + ".pic"), "wb") as out:
            out.write(body)


if __name__ == "__main__":
    main()
