# The reference coefficients of Gen2MessagesTest and WooferExtensionFramesTest,
# computed from the formulas as written (single-precision steps emulated by
# rounding through a 32-bit float), independently of the product code.
import struct, math
def f32(x): return struct.unpack('<f', struct.pack('<f', x))[0]
def hexf(x): return '0x%08X' % struct.unpack('<I', struct.pack('<f', x))[0]
TWO_PI = f32(6.2831855)
def w0(f, fs): return f32(f32(f32(f) * TWO_PI) / f32(fs))
def A_of(g, single=True):
    e = f32(f32(g) / f32(20.0)) if single else f32(g) / 20.0
    return math.sqrt(10.0 ** e)
def notch(f, g, q, fs):
    w = w0(f, fs); A = A_of(g); twoQ = f32(2.0 * f32(q)); al = math.sin(w) / twoQ
    b0 = f32(1 + A*al); b1 = f32(-2*math.cos(w)); b2 = f32(1 - A*al); a0 = f32(1 + al/A); a2 = f32(1 - al/A)
    return [f32(b0/a0), f32(b1/a0), f32(b2/a0), -f32(b1/a0), -f32(a2/a0)]
def shelf(kind, f, g, fs, div, single=True):
    w = w0(f, fs); A = A_of(g, single); al = math.sin(w)/div; c = math.cos(w); s = 2*math.sqrt(A)*al
    if kind == 'low':
        b0=A*((A+1)-(A-1)*c+s); b1=2*A*((A-1)-(A+1)*c); b2=A*((A+1)-(A-1)*c-s)
        a0=(A+1)+(A-1)*c+s; a1=-2*((A-1)+(A+1)*c); a2=(A+1)+(A-1)*c-s
    else:
        b0=A*((A+1)+(A-1)*c+s); b1=-2*A*((A-1)+(A+1)*c); b2=A*((A+1)+(A-1)*c-s)
        a0=(A+1)-(A-1)*c+s; a1=2*((A-1)-(A+1)*c); a2=(A+1)-(A-1)*c-s
    fa0=f32(a0)
    return [f32(f32(b0)/fa0), f32(f32(b1)/fa0), f32(f32(b2)/fa0), -f32(f32(a1)/fa0), -f32(f32(a2)/fa0)]
def show(name, cs): print('        { %s, { %s } },' % (name, ', '.join(hexf(x) for x in cs)))
print("notch 1000 -6 2 48000 check:", [hexf(x) for x in notch(1000,-6,2,48000)])
for args in [(1000,-6,2,48000),(63,-8,1,48000),(250,-3.5,4.5,96000),(5000,-12,0.7,96000),(40,-10,8,12000)]:
    show('"notch %g Hz %g dB Q %g at %d"'%args, notch(*args))
for kind, div in [('low',0.6),('high',1.0),('high',0.6)]:
    for args in [(100,-6,48000),(120,2.5,96000),(6000,-2,48000),(8000,-4.5,96000)]:
        show('"%s shelf /%g %g Hz %g dB at %d"'%((kind,div)+args), shelf(kind,args[0],args[1],args[2],div))
# woofer: find gains where single and double exponent differ
for g in [x/10 for x in range(-200, 31)]:
    for kind, div in [('low',0.6),('high',1.0)]:
        a = shelf(kind,100 if kind=='low' else 6000,g,48000,div,True); b = shelf(kind,100 if kind=='low' else 6000,g,48000,div,False)
        if a != b: print("differs", kind, g, [hexf(x) for x in b])
