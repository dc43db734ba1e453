#!/usr/bin/env python3
"""What one frame executes, from two block-count files of frame_steps
(N frames and none): instructions, four-lane (and wider) square roots and
divisions, and a cycle estimate that weighs each block by llvm-mca's
steady-state cycles for it on a core's scheduling model.

usage: estimate.py TRIPLE CPU FRAMES COUNTS_N COUNTS_0
  TRIPLE aarch64 or x86_64; CPU an llvm-mca -mcpu name (cortex-a55, znver3).
The estimate takes each block as a loop of itself, so it is a proxy for
ratios between builds and modes, not a time."""
import re
import subprocess
import sys

triple, cpu, frames, with_frames, without = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
cache = {}


def disassemble(hex_bytes):
    if hex_bytes not in cache:
        text = ' '.join('0x' + hex_bytes[k:k + 2] for k in range(0, len(hex_bytes), 2))
        out = subprocess.run(['llvm-mc', '--disassemble', '-triple=' + triple], input=text,
                             capture_output=True, text=True).stdout
        cache[hex_bytes] = [l.strip() for l in out.split('\n') if l.strip() and not l.strip().startswith('.')]
    return cache[hex_bytes]


ROOT = re.compile(r'^(fsqrt\s+v|v?sqrtps)')
DIVIDE = re.compile(r'^(fdiv\s+v|v?divps)')
cycles_cache = {}


def block_cycles(hex_bytes):
    if hex_bytes not in cycles_cache:
        run = subprocess.run(['llvm-mca', '-mtriple=' + triple, '-mcpu=' + cpu, '-iterations=100'],
                             input='\n'.join(disassemble(hex_bytes)), capture_output=True, text=True)
        found = re.search(r'Total Cycles:\s+(\d+)', run.stdout)
        cycles_cache[hex_bytes] = int(found.group(1)) / 100.0 if found else None
    return cycles_cache[hex_bytes]


def totals(name):
    blocks = [(int(count), hex_bytes) for _, count, hex_bytes in (l.split() for l in open(name))]
    t = {'instructions': 0, 'roots': 0, 'divisions': 0, 'cycles': 0.0, 'modelled': 0}
    # The blocks that make 99.5 % of the instructions are modelled; the
    # rest take their cycles per instruction.
    sized = sorted(((count * len(disassemble(h)), count, h) for count, h in blocks), reverse=True)
    whole = sum(s for s, _, _ in sized)
    for size, count, h in sized:
        insns = disassemble(h)
        t['instructions'] += size
        t['roots'] += count * sum(1 for i in insns if ROOT.match(i))
        t['divisions'] += count * sum(1 for i in insns if DIVIDE.match(i))
        if t['modelled'] < 0.995 * whole:
            c = block_cycles(h)
            if c is not None:
                t['cycles'] += count * c
                t['modelled'] += size
    t['cycles'] *= t['instructions'] / t['modelled']
    return t


a, b = totals(with_frames), totals(without)
print(' '.join('%s %d' % (k, (a[k] - b[k]) / frames) for k in ('instructions', 'roots', 'divisions', 'cycles')))
