// artgen: draws the program's pictures and writes them as Windows bitmap and
// icon files, so that the resource compiler can embed them.
//   artgen OUTDIR
// writes splash.bmp (99 x 355, 8 bits per pixel, 256-colour table,
// uncompressed), fail.bmp (55 x 56), ok.bmp (56 x 56), and the icons
// setup.ico (32 x 32 and 16 x 16) and setupsm.ico (16 x 16).
// Extra pictures for tests of the bitmap loader:
//   artgen --test OUTDIR   writes rgb24.bmp (24 bits, no colour table) and
//                          rle8.bmp (run-length compressed, 8 bits).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rgb { uint8_t r, g, b; };

void put16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(x & 0xFF); v.push_back((x >> 8) & 0xFF); }
void put32(std::vector<uint8_t>& v, uint32_t x) { put16(v, x & 0xFFFF); put16(v, x >> 16); }

bool writeFile(const std::string& path, const std::vector<uint8_t>& data)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) { fprintf(stderr, "artgen: cannot write %s\n", path.c_str()); return false; }
    bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (fclose(f) == 0) && ok;
    if (!ok) fprintf(stderr, "artgen: error writing %s\n", path.c_str());
    return ok;
}

// An 8-bit picture: pixel indices into a 256-entry palette.
struct Picture8 {
    int w, h;
    std::vector<uint8_t> px;   // top row first
    Rgb pal[256];
    Picture8(int w_, int h_) : w(w_), h(h_), px(w_ * h_, 0) { memset(pal, 0, sizeof pal); }
    void set(int x, int y, uint8_t i) { if (x >= 0 && y >= 0 && x < w && y < h) px[y * w + x] = i; }
    uint8_t get(int x, int y) const { return px[y * w + x]; }
};

std::vector<uint8_t> bmp8(const Picture8& p, bool rle)
{
    int stride = (p.w + 3) & ~3;
    std::vector<uint8_t> bits;
    if (!rle) {
        for (int y = p.h - 1; y >= 0; y--) {
            for (int x = 0; x < p.w; x++) bits.push_back(p.get(x, y));
            for (int x = p.w; x < stride; x++) bits.push_back(0);
        }
    } else {
        // Encoded runs only: (count, index) pairs, end of line, end of bitmap.
        for (int y = p.h - 1; y >= 0; y--) {
            int x = 0;
            while (x < p.w) {
                int n = 1;
                while (x + n < p.w && n < 255 && p.get(x + n, y) == p.get(x, y)) n++;
                bits.push_back((uint8_t)n);
                bits.push_back(p.get(x, y));
                x += n;
            }
            bits.push_back(0); bits.push_back(0);
        }
        bits.push_back(0); bits.push_back(1);
    }
    std::vector<uint8_t> out;
    uint32_t offset = 14 + 40 + 256 * 4;
    out.push_back('B'); out.push_back('M');
    put32(out, offset + bits.size()); put32(out, 0); put32(out, offset);
    put32(out, 40); put32(out, p.w); put32(out, p.h); put16(out, 1); put16(out, 8);
    put32(out, rle ? 1 : 0);  // BI_RGB or BI_RLE8
    put32(out, bits.size()); put32(out, 2835); put32(out, 2835);
    put32(out, 0);  // colours used: 0 means all 256
    put32(out, 0);
    for (int i = 0; i < 256; i++) { out.push_back(p.pal[i].b); out.push_back(p.pal[i].g); out.push_back(p.pal[i].r); out.push_back(0); }
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

std::vector<uint8_t> bmp24(int w, int h)
{
    int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> out;
    uint32_t offset = 14 + 40;
    out.push_back('B'); out.push_back('M');
    put32(out, offset + stride * h); put32(out, 0); put32(out, offset);
    put32(out, 40); put32(out, w); put32(out, h); put16(out, 1); put16(out, 24);
    put32(out, 0); put32(out, stride * h); put32(out, 2835); put32(out, 2835); put32(out, 0); put32(out, 0);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) { out.push_back((uint8_t)(x * 4)); out.push_back((uint8_t)(y * 4)); out.push_back(0x80); }
        for (int x = w * 3; x < stride; x++) out.push_back(0);
    }
    return out;
}

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// The splash: an evening sky over a valley with two hills, a river and a
// small aircraft climbing out of it, in 256 colours.
Picture8 splash()
{
    Picture8 p(99, 355);
    // Palette: 0-127 sky gradient, 128-191 hills, 192-223 river, 224-239 sun, 240-255 plane/white.
    for (int i = 0; i < 128; i++) {
        double t = i / 127.0;
        p.pal[i] = { (uint8_t)(20 + 215 * t * t), (uint8_t)(30 + 120 * t), (uint8_t)(90 + 80 * (1 - t)) };
    }
    for (int i = 0; i < 64; i++) {
        double t = i / 63.0;
        p.pal[128 + i] = { (uint8_t)(20 + 40 * t), (uint8_t)(60 + 110 * t), (uint8_t)(30 + 30 * t) };
    }
    for (int i = 0; i < 32; i++) {
        double t = i / 31.0;
        p.pal[192 + i] = { (uint8_t)(40 + 120 * t), (uint8_t)(90 + 120 * t), (uint8_t)(160 + 90 * t) };
    }
    for (int i = 0; i < 16; i++) {
        double t = i / 15.0;
        p.pal[224 + i] = { 255, (uint8_t)(160 + 95 * t), (uint8_t)(60 + 150 * t) };
    }
    for (int i = 0; i < 16; i++) {
        uint8_t v = (uint8_t)(120 + 9 * i);
        p.pal[240 + i] = { v, v, v };
    }
    for (int y = 0; y < p.h; y++) {
        for (int x = 0; x < p.w; x++) {
            double sky = clamp01(y / 250.0);
            uint8_t c = (uint8_t)(sky * 127);
            // Sun low over the hills.
            double dx = x - 64, dy = y - 215;
            double d = std::sqrt(dx * dx + dy * dy);
            if (d < 14) c = (uint8_t)(224 + clamp01(1 - d / 14) * 15);
            // Two hills and the valley floor.
            double hill1 = 240 + 25 * std::sin(x / 16.0) - 0.2 * x;
            double hill2 = 262 + 15 * std::cos(x / 11.0 + 1.0);
            if (y > hill1) c = (uint8_t)(150 + clamp01((y - hill1) / 120) * 40);
            if (y > hill2) c = (uint8_t)(128 + clamp01((y - hill2) / 90) * 30);
            // The river winding through the valley.
            double rx = 50 + 22 * std::sin(y / 18.0);
            double width = 2 + (y - 270) / 12.0;
            if (y > 270 && std::fabs(x - rx) < width) c = (uint8_t)(192 + clamp01(std::fabs(x - rx) / width) * 31);
            p.set(x, y, c);
        }
    }
    // The aircraft: a small swept wing shape.
    for (int i = -14; i <= 14; i++) {
        int ax = 48 + i, ay = 110 + std::abs(i) / 2;
        for (int t = 0; t < 2; t++) p.set(ax, ay + t, 252);
    }
    for (int j = -6; j <= 8; j++) { p.set(48, 110 + j, 255); p.set(49, 110 + j, 250); }
    for (int i = -4; i <= 4; i++) p.set(48 + i, 118 + std::abs(i) / 3, 248);
    // A band of stars at the top.
    unsigned seed = 12345;
    for (int k = 0; k < 40; k++) {
        seed = seed * 1103515245u + 12345u;
        int sx = (seed >> 8) % 99;
        seed = seed * 1103515245u + 12345u;
        int sy = (seed >> 8) % 90;
        p.set(sx, sy, 245 + (k % 10));
    }
    return p;
}

// Result pictures: a disc with a tick (success) or a cross (failure).
Picture8 badge(int w, int h, bool success)
{
    Picture8 p(w, h);
    p.pal[0] = { 192, 192, 192 };  // button-face grey, mapped to the 3D colour on load
    Rgb base = success ? Rgb{ 20, 140, 40 } : Rgb{ 190, 25, 25 };
    for (int i = 1; i < 64; i++) {
        double t = i / 63.0;
        p.pal[i] = { (uint8_t)(base.r + (255 - base.r) * t * 0.5), (uint8_t)(base.g + (255 - base.g) * t * 0.5),
                     (uint8_t)(base.b + (255 - base.b) * t * 0.5) };
    }
    p.pal[255] = { 255, 255, 255 };
    double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, r = std::min(w, h) / 2.0 - 2;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double d = std::hypot(x - cx, y - cy);
            if (d <= r) {
                double shade = clamp01(1 - ((x - cx) + (y - cy) + r) / (2.5 * r));
                p.set(x, y, (uint8_t)(1 + shade * 62));
            }
        }
    auto thick = [&](double x0, double y0, double x1, double y1) {
        for (int s = 0; s <= 200; s++) {
            double t = s / 200.0, x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
            for (int oy = -2; oy <= 2; oy++)
                for (int ox = -2; ox <= 2; ox++)
                    if (ox * ox + oy * oy <= 5) p.set((int)std::lround(x) + ox, (int)std::lround(y) + oy, 255);
        }
    };
    if (success) {
        thick(cx - r * 0.5, cy, cx - r * 0.1, cy + r * 0.45);
        thick(cx - r * 0.1, cy + r * 0.45, cx + r * 0.55, cy - r * 0.45);
    } else {
        thick(cx - r * 0.45, cy - r * 0.45, cx + r * 0.45, cy + r * 0.45);
        thick(cx - r * 0.45, cy + r * 0.45, cx + r * 0.45, cy - r * 0.45);
    }
    return p;
}

// One 32-bit icon image (BGRA, bottom row first) with an empty AND mask.
std::vector<uint8_t> iconImage(int size)
{
    std::vector<uint8_t> v;
    put32(v, 40); put32(v, size); put32(v, size * 2); put16(v, 1); put16(v, 32);
    put32(v, 0); put32(v, 0); put32(v, 0); put32(v, 0); put32(v, 0); put32(v, 0);
    double c = (size - 1) / 2.0;
    for (int y = size - 1; y >= 0; y--)
        for (int x = 0; x < size; x++) {
            double d = std::hypot(x - c, y - c) / (size / 2.0);
            uint8_t a = d < 0.95 ? 255 : 0;
            // Sky disc with a white wing across it.
            double t = clamp01((double)y / size);
            uint8_t r = (uint8_t)(40 + 180 * t), g = (uint8_t)(70 + 100 * t), b = (uint8_t)(170 - 60 * t);
            double wing = std::fabs((y - c * 0.9) - std::fabs(x - c) * 0.35);
            if (wing < size / 16.0 + 0.5 && std::fabs(x - c) < size * 0.4) r = g = b = 250;
            v.push_back(b); v.push_back(g); v.push_back(r); v.push_back(a);
        }
    int maskStride = ((size + 31) / 32) * 4;
    for (int i = 0; i < maskStride * size; i++) v.push_back(0);
    return v;
}

std::vector<uint8_t> icon(const std::vector<int>& sizes)
{
    std::vector<std::vector<uint8_t>> images;
    for (int s : sizes) images.push_back(iconImage(s));
    std::vector<uint8_t> out;
    put16(out, 0); put16(out, 1); put16(out, sizes.size());
    uint32_t offset = 6 + 16 * sizes.size();
    for (size_t i = 0; i < sizes.size(); i++) {
        out.push_back((uint8_t)sizes[i]); out.push_back((uint8_t)sizes[i]);
        out.push_back(0); out.push_back(0);
        put16(out, 1); put16(out, 32);
        put32(out, images[i].size()); put32(out, offset);
        offset += images[i].size();
    }
    for (auto& im : images) out.insert(out.end(), im.begin(), im.end());
    return out;
}

int usage()
{
    fprintf(stderr, "usage: artgen OUTDIR          write the program's bitmaps and icons\n"
                    "       artgen --test OUTDIR   write test bitmaps (24-bit, RLE8)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) { usage(); return 0; }
    bool test = argc == 3 && !strcmp(argv[1], "--test");
    if (!(argc == 2 && argv[1][0] != '-') && !test) return usage();
    std::string dir = argv[argc - 1];
    bool ok = true;
    if (test) {
        ok &= writeFile(dir + "/rgb24.bmp", bmp24(40, 30));
        ok &= writeFile(dir + "/rle8.bmp", bmp8(badge(56, 56, true), true));
    } else {
        ok &= writeFile(dir + "/splash.bmp", bmp8(splash(), false));
        ok &= writeFile(dir + "/fail.bmp", bmp8(badge(55, 56, false), false));
        ok &= writeFile(dir + "/ok.bmp", bmp8(badge(56, 56, true), false));
        ok &= writeFile(dir + "/setup.ico", icon({ 32, 16 }));
        ok &= writeFile(dir + "/setupsm.ico", icon({ 16 }));
    }
    return ok ? 0 : 1;
}
