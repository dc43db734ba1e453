#!/usr/bin/env python3
"""Makes the AV1 fixtures: a four-frame AV1 stream (encoded by FFmpeg with
libaom) with HDR10+ metadata OBUs added, as raw OBUs, IVF, Matroska and MP4.

Temporal unit 0 carries payload A, unit 1 none (it keeps A), unit 2 payload B
(with an extension header on its metadata OBU), unit 3 payload C after a
T.35 metadata OBU of another provider and an HDR CLL metadata OBU, both of
which are not HDR10+. The payloads are real ones, from single-frame.hevc and
regular.hevc. Run from this folder: python3 make_av1_fixtures.py
"""
import os
import subprocess
import tempfile

PAYLOADS = [bytes.fromhex(h) for h in (
    "b5003c0001040140000c803cb019bd0d800041e4080000285f00500170c800059000125801aed00b5af81be3185b4c"
    "0042903c248f4a9bf942dbd837be57aa00",
    "b5003c00010401400000008b4c41ff1bd601036408000c28db205000acc800e190036e581032d02a6af848f318e1b40000",
    "b5003c0001040140000000a00e5063214b804a640800182829cc5000ccc801059001f2580582d007def8121b1831240000",
)]


def leb128(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def obu(obu_type, payload, extension=None):
    header = bytes([(obu_type << 3) | (0x04 if extension is not None else 0) | 0x02])
    if extension is not None:
        header += bytes([extension])
    return header + leb128(len(payload)) + payload


def t35_metadata(t35, extension=None):
    # metadata_type 4 (ITU-T T.35), the T.35 bytes, trailing bits.
    return obu(5, leb128(4) + t35 + b"\x80", extension)


def split_obus(data):
    at, obus = 0, []
    while at < len(data):
        start = at
        header = data[at]
        at += 2 if header & 0x04 else 1
        size, shift = 0, 0
        while True:
            byte = data[at]
            at += 1
            size |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                break
        obus.append(((header >> 3) & 15, data[start:at + size]))
        at += size
    return obus


def main():
    with tempfile.TemporaryDirectory() as tmp:
        plain = os.path.join(tmp, "plain.obu")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=64x64:rate=24", "-frames:v", "4", "-c:v", "libaom-av1",
                        "-cpu-used", "8", "-g", "4", "-pix_fmt", "yuv420p10le", plain], check=True)
        obus = split_obus(open(plain, "rb").read())
        extra = {
            0: [t35_metadata(PAYLOADS[0])],
            1: [],
            2: [t35_metadata(PAYLOADS[1], extension=0x00)],
            3: [t35_metadata(bytes.fromhex("b5003b0001040140")),
                obu(5, leb128(1) + bytes.fromhex("03e80190") + b"\x80"),
                t35_metadata(PAYLOADS[2])],
        }
        out, unit = bytearray(), -1
        for obu_type, data in obus:
            out += data
            if obu_type == 2:  # temporal delimiter
                unit += 1
                for m in extra.get(unit, []):
                    out += m
        open("hdr10plus_av1.obu", "wb").write(out)
        for name, fmt in (("hdr10plus_av1.ivf", "ivf"), ("hdr10plus_av1.mkv", "matroska"),
                          ("hdr10plus_av1.mp4", "mp4")):
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", "hdr10plus_av1.obu",
                            "-c", "copy", "-f", fmt, name], check=True)


if __name__ == "__main__":
    main()
