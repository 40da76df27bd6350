#!/usr/bin/env python3
"""Prints src/models/gen2/WooferExtensionTrims.cpp: the trim tables of the
woofer extension's placement modes.

Some rows are tuned values kept as they are (TUNED); the others are built here
from audio-EQ-cookbook sections at 48 kHz. The high-pass and low-pass rows of
the BS tables share the cut-offs of the floor table's tuned rows 6 and 10; the
second section of each uses the second Q of a fourth-order Butterworth.
"""
import math

FS = 48000.0
BUTTERWORTH_Q = (1 / (2 * math.cos(math.pi / 8)), 1 / (2 * math.cos(3 * math.pi / 8)))

TUNED = {
    ('FLOOR_FILTER_BS', 2): [1.0011928171, -1.9995075221, 0.9983216353, 1.9995075221, -0.9995144524],
    ('FLOOR_FILTER_BS', 6): [0.9973699766, -1.9947399531, 0.9973699766, 1.9947358968, -0.9947440094],
    ('FLOOR_FILTER_BS', 10): [0.0004297399, 0.0008594799, 0.0004297399, 1.9231419562, -0.9248609159],
    ('FLOOR_FILTER_BS', 14): [0.9974008261, -1.9969678515, 1.0000000000, 1.9969678515, -0.9974008261],
    ('FLOOR_FILTER_BS', 16): [6.3058483027, -12.6337419788, 6.3390689571, 1.9929964580, -0.9947593795],
    ('BWALL_FILTER_BS', 16): [3.4947037438, -7.0187643497, 3.5316069406, 1.9874137943, -0.9895505934],
    ('CONTINUED_FILTER_BS', 16): [7.6551002167, -15.3448011177, 7.7022272015, 1.9922550603, -0.9938813821],
    ('SWALL_FILTER_MD', 14): [1.1183784106, -2.2534490953, 1.1359137675, 1.9838205679, -0.9845627746],
    ('CONTINUED_FILTER_MD', 14): [1.0479805246, -2.1820370895, 1.1359137675, 1.9209531146, -0.9225881001],
}


def _wc(f):
    w = 2 * math.pi * f / FS
    return math.sin(w), math.cos(w)


def _norm(b0, b1, b2, a0, a1, a2):
    return [b0 / a0, b1 / a0, b2 / a0, -a1 / a0, -a2 / a0]


def peak(f, g, q):
    s, c = _wc(f)
    a, al = 10 ** (g / 40), s / (2 * q)
    return _norm(1 + al * a, -2 * c, 1 - al * a, 1 + al / a, -2 * c, 1 - al / a)


def hp(f, q):
    s, c = _wc(f)
    al = s / (2 * q)
    return _norm((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al)


def lp(f, q):
    s, c = _wc(f)
    al = s / (2 * q)
    return _norm((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al)


def ap(f, q):
    s, c = _wc(f)
    al = s / (2 * q)
    return _norm(1 - al, -2 * c, 1 + al, 1 + al, -2 * c, 1 - al)


def gain_ap(k, f, q):
    r = ap(f, q)
    return [k * r[0], k * r[1], k * r[2], r[3], r[4]]


def cutoff(row):
    """Cut-off of a tuned high- or low-pass row."""
    a2 = -row[4]
    al = (1 - a2) / (1 + a2)
    return math.acos(row[3] * (1 + al) / 2) * FS / (2 * math.pi)


def db(x):
    return 10 ** (x / 20)


def fitted(row, kind):
    """Parameters of a tuned row, for its comment."""
    a2 = -row[4]
    al = (1 - a2) / (1 + a2)
    w = math.acos(row[3] * (1 + al) / 2)
    f, q = w * FS / (2 * math.pi), math.sin(w) / (2 * al)
    if kind == 'peak':
        aa = (row[0] - row[2]) * (1 + al) / 2
        return 'peaking %.4g Hz, %+.4g dB, Q %.3g' % (f, 40 * math.log10(math.sqrt(aa / al)),
                                                     math.sin(w) / (2 * math.sqrt(aa * al)))
    if kind == 'gain_ap':
        return 'gain %.4g (%+.4g dB) times all-pass %.4g Hz, Q %.3g' % (row[2], 20 * math.log10(row[2]), f, q)
    return {'hp': 'high-pass', 'lp': 'low-pass', 'ap': 'all-pass'}[kind] + ' %.4g Hz, Q %.4g' % (f, q)


HP_F = cutoff(TUNED[('FLOOR_FILTER_BS', 6)])
LP_F = cutoff(TUNED[('FLOOR_FILTER_BS', 10)])
MD_HP_F = 25.0

# (table, row) -> (kind, parameters)
PLAN = {}


def plan_bs(name, corrections, ap14, ap15, row16=None):
    for i, p in enumerate(corrections):
        PLAN[(name, 2 + i)] = ('peak', p)
    PLAN[(name, 6)], PLAN[(name, 7)] = ('hp', (HP_F, BUTTERWORTH_Q[0])), ('hp', (HP_F, BUTTERWORTH_Q[1]))
    PLAN[(name, 10)], PLAN[(name, 11)] = ('lp', (LP_F, BUTTERWORTH_Q[0])), ('lp', (LP_F, BUTTERWORTH_Q[1]))
    PLAN[(name, 14)], PLAN[(name, 15)] = ('ap', ap14), ('ap', ap15)
    if row16:
        PLAN[(name, 16)] = ('gain_ap', row16)


def plan_md(name, corrections, lp_f, row14=None, hp_f=MD_HP_F):
    for i, p in enumerate(corrections):
        PLAN[(name, 2 + i)] = ('peak', p)
    PLAN[(name, 6)], PLAN[(name, 7)] = ('hp', (hp_f, BUTTERWORTH_Q[0])), ('hp', (hp_f, BUTTERWORTH_Q[1]))
    PLAN[(name, 10)], PLAN[(name, 11)] = ('lp', (lp_f, BUTTERWORTH_Q[0])), ('lp', (lp_f, BUTTERWORTH_Q[1]))
    if row14:
        PLAN[(name, 14)] = ('gain_ap', row14)


plan_bs('FLOOR_FILTER_BS', [None, (45, -4, 1.5), (90, -2.5, 2.0), (160, 1.5, 1.2)], None, (80, 4.0))
plan_bs('BWALL_FILTER_BS', [(20, 12, 2.2), (50, -5, 1.4), (100, -3, 1.8), (180, 1, 1.0)], (175, 8.0), (85, 4.0))
plan_bs('SWALL_FILTER_BS', [(20, 13.5, 2.2), (55, -4, 1.5), (110, -2, 2.0), (170, 1, 1.2)], (165, 8.0), (82, 4.0),
        (db(13.5), 335, 6.0))
plan_bs('CONTINUED_FILTER_BS', [(20, 16, 2.2), (40, -3, 1.5), (85, -2, 2.0), (150, 2, 1.2)], (155, 8.0), (78, 4.0))
plan_md('FLOOR_FILTER_MD', [(30, 3, 1.5), (60, -2, 2.0), (120, -1.5, 2.0), (200, 1, 1.0)], 300.0, (db(0.6), 250, 1.2), hp_f=23.0)
SHARED_MD = [(28, 2.5, 1.5), (65, -2.5, 2.0), (125, -1, 2.0), (210, 1, 1.0)]
plan_md('SWALL_FILTER_MD', SHARED_MD, 310.0)
plan_md('BWALL_FILTER_MD', SHARED_MD, 310.0, (db(2.0), 220, 1.4))
plan_md('CONTINUED_FILTER_MD', SHARED_MD, 310.0)

BUILD = {'peak': peak, 'hp': hp, 'lp': lp, 'ap': ap, 'gain_ap': gain_ap}
TUNED_KIND = {2: 'peak', 6: 'hp', 10: 'lp', 14: 'ap', 16: 'gain_ap'}


def describe(kind, p):
    if kind == 'peak':
        return 'peaking %.6g Hz, %+.6g dB, Q %.6g' % p
    if kind == 'gain_ap':
        return 'gain %.6g (%+.6g dB) times all-pass %.6g Hz, Q %.6g' % (p[0], 20 * math.log10(p[0]), p[1], p[2])
    return {'hp': 'high-pass', 'lp': 'low-pass', 'ap': 'all-pass'}[kind] + ' %.6g Hz, Q %.6g' % p


def row(name, i):
    """(coefficients or None for the identity, comment)"""
    bs = name.endswith('_BS')
    if i in ((0, 1, 17, 18, 19) if bs else (0, 1, 15, 16, 17, 18, 19)):
        return None, 'identity'
    if i in (8, 9, 12, 13):
        return row(name, i - 2)[0], 'repeats row %d' % (i - 2)
    if (name, i) in TUNED:
        kind = 'gain_ap' if (not bs and i == 14) else TUNED_KIND[i]
        return TUNED[(name, i)], fitted(TUNED[(name, i)], kind)
    kind, p = PLAN[(name, i)]
    return BUILD[kind](*p), describe(kind, p)


def number(x):
    return '0.0' if x == 0 else '%.10f' % x


def table(name, rows):
    out = ['const double %s[%s][5] = {' % (name, 'kBankRows' if rows == 20 else 'kRoomRows')]
    for i in range(rows):
        r, note = (None, 'identity') if rows == 2 else row(name, i)
        values = '1.0, 0.0, 0.0, -0.0, -0.0' if r is None else ', '.join(number(x) for x in r)
        out.append('    { %s }, // %2d %s' % (values, i, note))
    out.append('};')
    out.append('')
    return out


def main():
    lines = ['#include "WooferExtensionTrims.h"', '',
             '// Generated by scripts/woofer_trim_tables.py. Each row\'s comment names the',
             '// section it holds (48 kHz): peaking, high-pass, low-pass and all-pass rows are',
             '// the audio-EQ-cookbook sections with the frequency, gain and Q given.',
             'namespace WooferExtensionTrims', '{']
    for name in ('FLOOR', 'SWALL', 'BWALL', 'CONTINUED'):
        lines += table(name + '_FILTER_BS', 20)
        lines += table(name + '_FILTER_MD', 20)
    lines += table('CONTINUED_FILTER_EQ', 2)
    lines[-1:] = ['} // namespace WooferExtensionTrims']
    print('\n'.join(lines))


if __name__ == '__main__':
    main()
