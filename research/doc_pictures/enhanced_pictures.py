#!/usr/bin/env python3
# The enhanced picture's pages in docs/: our renders beside another
# renderer's, as an SDR screen shows them (Display P3, sRGB curve, 1.0 at
# the display's peak), whole frames 800 wide and 4x nearest-neighbour crops.
# Both sides go through the same decoding: ours rendered PQ-coded
# (render --encode pq), the reference pictures PQ-coded Display P3 PNGs.
#
#   python3 research/doc_pictures/enhanced_pictures.py VELMORA REFERENCE_DIR OUT_DIR
#
# Run from the source tree; needs numpy, Pillow and ffmpeg/ffprobe.
import subprocess, sys, os
import numpy as np
from PIL import Image

velmora, ref_dir, out_dir = sys.argv[1], sys.argv[2], sys.argv[3]
tmp = os.path.join(out_dir, 'tmp'); os.makedirs(tmp, exist_ok=True)
m1, m2 = 2610/16384, 2523/4096*128
c1, c2, c3 = 3424/4096, 2413/4096*32, 2392/4096*32

def read16(path):
    # PIL reads 16-bit RGB PNGs poorly: go through ffmpeg's raw output.
    w, h = map(int, subprocess.check_output(['ffprobe', '-v', 'error', '-select_streams', 'v', '-show_entries', 'stream=width,height', '-of', 'csv=p=0', path]).decode().split(','))
    raw = subprocess.check_output(['ffmpeg', '-v', 'error', '-i', path, '-f', 'rawvideo', '-pix_fmt', 'rgb48le', '-'])
    a = np.frombuffer(raw, dtype='<u2').reshape(h, w, 3).astype(np.float64) / 65535
    p = a ** (1/m2)
    return 10000 * (np.maximum(p - c1, 0) / (c2 - c3 * p)) ** (1/m1)

def sdr(light, peak):
    x = np.clip(light / peak, 0, 1)
    s = np.where(x <= 0.0031308, 12.92 * x, 1.055 * x ** (1/2.4) - 0.055)
    return (s * 255 + 0.5).astype(np.uint8)

def ours(stream, frame, peak, mode):
    out = os.path.join(tmp, f'{os.path.basename(stream)}_{frame}_{peak}_{mode}.png')
    args = [velmora, 'render', stream, '--frame', str(frame), '--peak', str(peak), '--encode', 'pq', '-o', out]
    args += ['--compare-modes'] if mode == 'compare' else ['--mode', mode]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    return sdr(read16(out), peak)

def theirs(name, peak):
    return sdr(read16(os.path.join(ref_dir, f'{name}_libplacebo_{peak}.png')), peak)

def scaled(img, width=800):
    im = Image.fromarray(img); h = round(img.shape[0] * width / img.shape[1])
    return np.asarray(im.resize((width, h), Image.LANCZOS))

def crop4(img, x, y):
    c = img[y:y + 113, x:x + 150]
    return np.repeat(np.repeat(c, 4, 0), 4, 1)[:450]

def save(img, name):
    Image.fromarray(img).save(os.path.join(out_dir, name), optimize=True)

frames = {'s01': ('ToS-s01_f3', 'tests/data/pictures/ToS-s01.h265', 3),
          's07': ('ToS-s07_f0', 'tests/data/pictures/ToS-s07.h265', 0)}
for key, peak in (('s07', 100), ('s07', 1000), ('s01', 400)):
    name, stream, frame = frames[key]
    save(np.vstack([scaled(ours(stream, frame, peak, 'enhanced')), scaled(theirs(name, peak))]), f'enhanced-libplacebo-{key}-{peak}.png')
for label, key, peak, x, y in (('neon', 's07', 100, 470, 260), ('glow', 's07', 100, 1276, 224),
                               ('face', 's01', 400, 1010, 120), ('sky', 's01', 1000, 560, 0)):
    name, stream, frame = frames[key]
    save(np.hstack([crop4(ours(stream, frame, peak, 'enhanced'), x, y), crop4(theirs(name, peak), x, y)]), f'enhanced-zoom-{label}-{key}-{peak}.png')
for key in ('s07', 's01'):
    name, stream, frame = frames[key]
    for peak in (100, 400):
        save(scaled(ours(stream, frame, peak, 'compare')), f'enhanced-compare-{key}-{peak}.png')
    save(np.vstack([scaled(ours(stream, frame, 100, 'standard')), scaled(ours(stream, frame, 100, 'enhanced'))]), f'enhanced-stacked-{key}-100.png')
