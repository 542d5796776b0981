#!/usr/bin/env python3
# Rebuilds the seed corpora of fuzz/corpus/ from the demo CD, the demo game
# data and the tests' fixtures. The archive seeds are packed with the native
# kpak tool: fuzz/make-seeds.py BUILD/native/tools/kpak
import os, struct, subprocess, sys, tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
corpus = os.path.join(root, "fuzz", "corpus")

def read(rel):
    with open(os.path.join(root, rel), "rb") as f:
        return f.read()

def put(target, name, data):
    d = os.path.join(corpus, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)

def keys(text):
    out = []
    for line in text.split(b"\n"):
        line = line.strip()
        if b"=" in line and not line.startswith(b"//"):
            out.append(line.split(b"=")[0].strip())
        if line.startswith(b"[") and b"]" in line:
            out.append(line[1:line.index(b"]")])
    return out

cfgs = ["demo/cd/d/setup.cfg", "demo/cd/d/langenglish.cfg", "demo/cd/d/langgerman.cfg",
        "tests/o/fixtures/config/game/d/setup.cfg", "tests/o/fixtures/config/game/d/dev.cfg",
        "tests/o/fixtures/config/game/d/user.cfg", "tests/o/fixtures/config/flat/setup.cfg"]
mission = read("tests/o/fixtures/config/game/d/m1.mis")
extra = [b"{A}", b"x{A|def}y", b"`{not`}", b"\"quoted {A}\"", b"{@m1.title}", b"{_HOME}",
         b"{&HKEY_CURRENT_USER\\Software#x|none}", b"{m.K}", b"{{A}}", b"{A|{B|c}}"]
for rel in cfgs:
    text = read(rel)
    lookups = b"\n".join(keys(text)[:40] + extra)
    put("config", os.path.basename(os.path.dirname(os.path.dirname(rel))) + "-" + os.path.basename(rel),
        text + b"\0" + mission + b"\0" + lookups)
# Hostile references: a missionSpec that refers to a file again, twenty file
# references in one value, a value beyond the pool's limit, self references.
twenty = b"".join(b"{@m1.title}," for _ in range(20))
put("config", "repro-mission-loop",
    b"missionSpec = {@again.x}\r\nLOOP = {@loop.key}\r\n\0TITLE = t\r\n\0LOOP\nmissionSpec\n{LOOP}")
put("config", "repro-twenty-references",
    b"TWENTY = " + twenty + b"\r\n\0" + mission + b"\0TWENTY\n{TWENTY}\n{@m1.title}{@m1.title}")
put("config", "repro-interpret-4096",
    b"A = " + b"x" * 3000 + b"\r\n\0" + mission + b"\0{A}{@m1.title}____\n" + b"y" * 3000 + b"{@m1.title}_\nA")
put("config", "repro-self-reference",
    b"SELF = a{self}\r\nTWICE = {twice}{twice}\r\n\0K = {@m1.k}\r\n\0SELF\nTWICE\n{@m1.k}\n{_PATH}")

for i, a in enumerate([b"a;b=2", b"@missing.cfg;K=1", b"K=1;@args.cfg", b"@args.cfg", b"x\r\n\n",
                       b"LANGUAGE=german;\"INSTALL DIR=C:\\Games\\Aerovale\";DEBUG",
                       b"-demo;NOCD=1;[section];A={B}"]):
    put("addargs", "args%d" % i, a)

texts = [b"1000-1002,2000", b"1010-1008", b"3-5,4-6", b"port x1000y", b",,7,,8,", b"1-2-3",
         b"2147483647-2147483648,-5", b"one two \"three four\" five,six",
         b"A long line of words that wraps at the given width\nand goes on", b"  12  -34 +56 x"]
for i, t in enumerate(texts):
    put("parse", "text%d" % i, bytes([40 + i, 3 + i, i * 2]) + t + b"\0, ")
setup = read("demo/cd/d/setup.cfg")
put("parse", "setupcfg", bytes([60, 4, 9]) + setup)

regexps = [(b"a(b*)c", b"xabbcx"), (b"(ab|a)(bc)?", b"abc"), (b"(a+)+b", b"xaab"),
           (b"^\\<word\\>$", b"word"), (b"[a-z]+\\.kpak", b"\\data\\core.kpak"),
           (b"[^]-]*x", b"ab]x"), (b"(x|y|z)*q?$", b"xyzzy"),
           (b"^.*\\.(cfg|mis)$", b"\\d\\setup.cfg"), (b"Pentium|486|K6", b"GenuineIntel Pentium II")]
for i, (p, s) in enumerate(regexps):
    put("regexp", "re%d" % i, p + b"\0" + s)

for rel in ["tests/o/fixtures/xlat/hd/d/xlat.german", "tests/o/fixtures/xlat/cd/d/xlat.portuguese",
            "demo/cd/d/xlat.german", "demo/cd/d/xlat.portuguese"]:
    text = read(rel)
    recs = [r.split(b"\n-")[0].split(b"\n", 1)[-1].strip(b"\r\n") for r in text.split(b"*")[1:]]
    put("xlat", rel.split("/")[0] + "-" + os.path.basename(rel),
        text + b"\0" + b"\n".join(recs) + b"\0" + b"%1!d! of %0!d! (%2!5x!) %%")
put("xlat", "ordinary", b"*\r\nk\r\n-\r\nv\r\n=\r\n\0k\0%d%% %5i %c %-3u")
put("xlat", "ordinary-then-positional", b"*\r\nk\r\n-\r\nv\r\n=\r\n\0k\0%d files, %1!s! %0!d!")

results = [b"Bp0 Ep0 Fp0 Hp0 Ip0 ", b"Bp0 Ep0 Fp0 Hf3 In0 ", b"Bp0 Ef1 Fp0 Hp0 Ip0 ",
           b"Bp0 Ef1 Ff1 Hf3 In0 ", b"Bp0 Ec1 Fc0 Hc0 Ic0 ", b"Bp0 Ep0 Fp0 Hp0 If12 ",
           b"Bf1 En0 Fn0 Hn0 In0 ", b"Bp0 Ep0 Fp0 H", b""]
for lang in ["english", "german", "portuguese"]:
    put("analysis", lang, read("demo/cd/d/analysis." + lang) + b"\0" + b"\n".join(results))
put("analysis", "small", b"[Bp0 (E|F)f1]x]\r\n-p-\r\nP\r\n-a-\r\nA\r\n-s-\r\nS\r\n[\r\n-p-\r\n"
    b"\0Bp0 Ef1 \nBp0 Ff1 ]")

def header(version, kind, length):
    return struct.pack("<BBH", version, kind, length)
def probe(kind, code, port=0):
    return header(0, kind, 12) + struct.pack("<ii", code, port)
keep = header(1, 6, 4)
def container(inner):
    return header(0, 4, 4 + len(inner)) + inner
streams = {
    "probe": probe(17, 31),
    "keepalive-probe": keep + probe(18, 5),
    "container": container(keep + probe(17, 1) + probe(18, 2)),
    "split-header": probe(17, 7) + header(0, 17, 12)[:2],
    "query": header(0, 15, 24) + bytes(6) + bytes([1, 1]) + struct.pack("<i", 4) + bytes(8),
    "login": header(0, 28, 50) + bytes(41) + bytes([4]) + b"name",
    "container-of-container": container(container(probe(17, 3))),
}
# Settings (buffer size, piece size, handler and version choices, datagrams),
# then the commands (write, buffering, flush, keep-alive, lag, time, poll;
# a drain byte of 0xFF lets the peer go away) and the arriving bytes.
def transceiver(settings, commands, data):
    return bytes(settings) + bytes([len(commands)]) + bytes(commands) + data
for name, data in streams.items():
    put("transceiver", name, transceiver([16, 5, 0, 0], [], data))
put("transceiver", "writes-buffered-flushed",
    transceiver([16, 12, 0, 0], [0, 17, 4, 1, 9, 0, 17, 4, 1, 2, 0, 3, 0, 2, 0], keep * 4))
put("transceiver", "write-to-closed-peer",
    transceiver([16, 12, 0, 0], [3, 0xFF, 0, 17, 4, 1, 2, 3, 0, 3], probe(17, 1) * 2))
put("transceiver", "lag-and-time",
    transceiver([16, 12, 0, 0], [4 | (1 << 5) | 8, 6, 5 | (200 << 0), 6, 6, 5 | 0xF8, 6], 
                probe(17, 1) + container(probe(18, 2) + probe(17, 3)) + probe(17, 4)))
put("transceiver", "datagrams",
    transceiver([16, 12, 0, 1], [0, 17, 4, 1, 9, 6, 4 | 8, 5 | 0xF8, 6], probe(17, 5) + probe(18, 6)))
put("transceiver", "termination-kills",
    transceiver([16, 3, 0x80, 0], [0, 17, 200, 3, 3], header(0, 17, 0) + probe(17, 2)))

# Pool requests: two bytes of size, one of operation (formatted or not,
# the text's share of the block, mostly ring sizes or any size).
def requests(*ops):
    return b"".join(struct.pack("<HB", n, op) for n, op in ops)
put("pool", "ring-and-wrap", requests(*[(512, 0x80 | i) for i in range(20)]))
put("pool", "large-requests", requests((2048, 0), (4096, 1), (2047, 0x80), (8192, 2), (20000, 3),
                                       (2048, 4), (100, 0x80), (3000, 0x47), (65535, 5)))
put("pool", "formatted", requests((20, 0xC7), (600, 0xCF), (4096, 0x57), (4, 0xC1), (3, 0xC7), (0, 0xC0)))

addresses = [b"tcp,127.0.0.1:3999,c", b"tcp,localhost:3999,s", b"udp,*:4000,s", b"zlocal,*:900,s",
             b"tcp,10.0.0.5:3999,cbn", b"ipx,00000001:0a0b0c0d0e0f:5000,c", b"spx,*:4444,s",
             b"tcp,myhost:3999,s,", b"tcp,255.255.255.255:65535,cd,"]
for i, a in enumerate(addresses):
    put("address", "addr%d" % i, bytes([13]) + a + b"\0" + b"bn")

if len(sys.argv) > 1:
    kpak = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        for name, folder, flags in [("core", "demo/gamedata/core", []),
                                    ("extras", "demo/gamedata/extras", []),
                                    ("extras-enciphered", "demo/gamedata/extras", ["--cipher"]),
                                    ("cd-data", "demo/cd", ["--keep-case"])]:
            out = os.path.join(tmp, name + ".kpak")
            subprocess.run([kpak, "create"] + flags + [out, os.path.join(root, folder)], check=True,
                           stdout=subprocess.DEVNULL)
            with open(out, "rb") as f:
                put("kpak", name + ".kpak", f.read())
