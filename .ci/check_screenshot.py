#!/usr/bin/env python3
"""check_screenshot.py SCREEN.ppm FRAME.ppm X Y WIDTH HEIGHT

Exit 0 when the window at X,Y of size WIDTH x HEIGHT on SCREEN shows FRAME
the way the display does: twice the frame's size, every frame pixel doubled
across, every odd row black. (The screen is read whole: a window's own
DirectColor visual does not survive xwdtopnm.)"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maxval; '#' comments allowed
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height * 3]


def main():
    screen_w, screen_h, screen = read_ppm(sys.argv[1])
    fw, fh, frame = read_ppm(sys.argv[2])
    x0, y0, sw, sh = (int(v) for v in sys.argv[3:7])
    if (sw, sh) != (2 * fw, 2 * fh):
        print(f"window is {sw}x{sh}, not {2 * fw}x{2 * fh}")
        return 1
    if x0 < 0 or y0 < 0 or x0 + sw > screen_w or y0 + sh > screen_h:
        print(f"window at {x0},{y0} is not wholly on the screen")
        return 1
    row = sw * 3
    shot = b"".join(screen[((y0 + y) * screen_w + x0) * 3:((y0 + y) * screen_w + x0 + sw) * 3]
                    for y in range(sh))
    lit_odd = sum(1 for y in range(1, sh, 2) if any(shot[y * row:(y + 1) * row]))
    doubled = bytearray()
    for y in range(fh):
        src = frame[y * fw * 3:(y + 1) * fw * 3]
        for x in range(fw):
            doubled += src[x * 3:x * 3 + 3] * 2
        doubled += bytes(row)
    wrong_rows = sum(1 for y in range(0, sh, 2)
                     if shot[y * row:(y + 1) * row] != doubled[y * row:(y + 1) * row])
    if lit_odd or wrong_rows:
        print(f"{lit_odd} odd rows not black, {wrong_rows} even rows not the frame doubled")
        return 1
    print(f"{sw}x{sh} window: the frame with doubled pixels, every odd row black")
    return 0


if __name__ == "__main__":
    sys.exit(main())
