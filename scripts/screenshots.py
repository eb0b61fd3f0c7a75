# The pictures of scripts/screenshots: the Today window once two reads a second apart agree but for a
# text cursor (the day has loaded), then a double click on the lunch's row, found as a screen reader finds it, and the
# event editor it opens. Writes PNG files into the folder given.
import struct, subprocess, sys, time, zlib
import pyatspi
from Xlib import X, display
d = display.Display()
def windows():
    out = {}
    for w in d.screen().root.query_tree().children:
        if w.get_attributes().map_state == X.IsViewable:
            g = w.get_geometry()
            if g.width >= 200:
                out[w.id] = (w, g)
    return out
def largest(among):
    return max(among.values(), key=lambda b: b[1].width * b[1].height, default=None)
def settled(pick):
    last = None
    for _ in range(120):
        time.sleep(1)
        b = pick()
        if not b:
            continue
        w, g = b
        data = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff).data
        # Settled: at most a text cursor's worth of pixels changed.
        if last is not None and len(last) == len(data) and \
                sum(a != b for a, b in zip(data[::4], last[::4])) <= 100:
            return g.width, g.height, data
        last = data
    sys.exit("no settled window appeared")
def write(path, shot):
    width, height, data = shot
    rows = b''.join(b'\0' + bytes(v for i in range(y * width * 4, (y + 1) * width * 4, 4)
                                   for v in (data[i + 2], data[i + 1], data[i]))
                    for y in range(height))
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) \
          + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(png)
    print(f"screenshots: {path} ({width} x {height})")
def row(title):
    def walk(acc, depth):
        if acc is None or depth > 80:
            return None
        if acc.name == title:
            e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if e.width > 0:
                return e
        for i in range(acc.childCount):
            found = walk(acc.getChildAtIndex(i), depth + 1)
            if found:
                return found
        return None
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == 'AlmanderHelper':
            return walk(app, 0)
    return None
folder = sys.argv[1]
write(folder + '/today-window.png', settled(lambda: largest(windows())))
before = set(windows())
e = None
for _ in range(60):
    e = row('Lunch with Ann')
    if e:
        break
    time.sleep(1)
if not e:
    sys.exit("the lunch's row was not found")
subprocess.run(['xdotool', 'mousemove', str(e.x + e.width // 2), str(e.y + e.height // 2),
                'click', '--repeat', '2', '--delay', '80', '1'], check=True)
write(folder + '/event-editor.png',
      settled(lambda: largest({k: v for k, v in windows().items() if k not in before})))
