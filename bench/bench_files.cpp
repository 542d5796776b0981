// Reading speed of an enciphered archive member through BaseFile::read next
// to the same bytes read from a plain file, in the same run.
#include <algorithm>
#include <chrono>
#include <stdio.h>
#include <string.h>
#include <vector>
#include "o/BaseFile.h"
#include "o/cipherKey.h"
#include "o/kpakFormat.h"

namespace {

const int SIZE = 4 * 1024 * 1024;
const int ROUNDS = 60;

// Seconds for reading the whole of name, in calls of `step` bytes. With a
// cipher, each call's bytes also go through the XOR pass after the call,
// as a member read deciphers them: the plain file read so costs what the
// member costs without its own overheads, the bound of what the member
// read can reach.
double timeRead(const char* name, std::vector<char>& buf, int step, KeyXor* cipher = nullptr)
{
    const int PIECE = 256 * 1024;
    auto start = std::chrono::steady_clock::now();
    BaseFile f(name, FM_READ, 1);
    for (int done = 0; done < SIZE; done += step) {
        int n = std::min(step, SIZE - done);
        f.read(buf.data() + done, n);
        for (int at = 0; cipher && at < n; at += PIECE)
            cipher->apply(buf.data() + done + at, (size_t)std::min(PIECE, n - at), (unsigned)(done + at));
    }
    f.close();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// GB/s of the XOR pass over one 256 KB piece that stays in the cache (as
// a member read deciphers each piece right after reading it), and of a
// memcpy of the same piece, for the scale: the pass runs at the speed of
// the memory it touches.
void cachedPieceSpeeds(double& xorSpeed, double& copySpeed)
{
    const size_t PIECE = 256 * 1024;
    const int REPEAT = 2000;
    std::vector<unsigned char> a(PIECE, 1), b(PIECE);
    KeyXor cipher(cipherKey, (unsigned)strlen(cipherKey));
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < REPEAT; i++) cipher.apply(a.data(), PIECE, (unsigned)i);
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    xorSpeed = PIECE * (double)REPEAT / t / 1e9;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < REPEAT; i++) {
        a[i % PIECE] = (unsigned char)i;
        memcpy(b.data(), a.data(), PIECE);
    }
    t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    volatile unsigned char kept = b[REPEAT % PIECE];  // the copies are used
    (void)kept;
    copySpeed = PIECE * (double)REPEAT / t / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Writes bytes to name in 64 KB pieces from its first byte on. The system
// keeps a file in its cache in units that follow the sizes and places in
// which it was written, and big units read faster: every fixture is written
// alike, so that all lie in the cache alike and the reads compare the read
// paths only (an archive written straight by the archive writer has its
// member data at an odd offset, in small units).
bool writeInPieces(const char* name, const std::vector<char>& bytes)
{
    FILE* f = fopen(name, "wb");
    if (!f) return false;
    for (size_t done = 0; done < bytes.size(); done += 65536) {
        size_t n = std::min<size_t>(65536, bytes.size() - done);
        if (fwrite(bytes.data() + done, 1, n, f) != n) {
            fclose(f);
            return false;
        }
    }
    return fclose(f) == 0;
}

// The bytes of an archive of the given members, enciphered with key (or not).
bool archiveBytes(const KRAMMember* members, int count, const char* key, std::vector<char>& bytes)
{
    const char* scratch = "bench-scratch.kpak";
    FILE* f = fopen(scratch, "w+b");
    if (!f) return false;
    bool ok = kramWriteArchive(f, members, count, key, nullptr) && fseek(f, 0, SEEK_END) == 0;
    long size = ok ? ftell(f) : -1;
    ok = size > 0 && fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize((size_t)size);
        ok = fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    fclose(f);
    remove(scratch);
    return ok;
}

bool writeFixtures(const std::vector<char>& data)
{
    // A small member first, so that the big one does not start at a
    // multiple of the key length. The same member unenciphered shows what
    // reading out of an archive costs without the cipher.
    KRAMMember m[] = {{"\\small.txt", "0123456789", 10}, {"\\big.bin", data.data(), SIZE}};
    KRAMMember u[] = {{"\\small.txt", "0123456789", 10}, {"\\bigplain.bin", data.data(), SIZE}};
    std::vector<char> enciphered, unenciphered;
    return writeInPieces("bench-plain.bin", data) && writeInPieces("bench-passed.bin", data) && archiveBytes(m, 2, cipherKey, enciphered) &&
           writeInPieces("bench.kpak", enciphered) && archiveBytes(u, 2, nullptr, unenciphered) &&
           writeInPieces("bench-plain.kpak", unenciphered);
}

}  // namespace

int main()
{
    std::vector<char> data(SIZE), buf(SIZE);
    for (int i = 0; i < SIZE; i++) data[i] = (char)(i * 31 + (i >> 11));
    if (!writeFixtures(data)) {
        fprintf(stderr, "bench_files: cannot write the fixtures\n");
        return 1;
    }
    SetHDBasePath(".");
    addHDArchive("bench.kpak");
    addHDArchive("bench-plain.kpak");
    KRAMFileInfo info;
    int encrypted = 0;
    if (!hdArchiveList.findFile("\\big.bin", info, &encrypted) || !encrypted) {
        fprintf(stderr, "bench_files: archive not registered\n");
        return 1;
    }
    timeRead("\\big.bin", buf, SIZE);
    if (memcmp(buf.data(), data.data(), SIZE) != 0) {
        fprintf(stderr, "bench_files: the member did not read back deciphered\n");
        return 1;
    }

    printf("reading %d MB in calls of N bytes; median (best) of %d rounds, MB/s\n", SIZE >> 20, ROUNDS);
    // The enciphered member against the plain file; the target holds for
    // the reads of 64 KB and more.
    const double TARGET = 0.90;
    const int steps[] = {SIZE, 65536, 4096};
    bool met = true;
    KeyXor cipher(cipherKey, (unsigned)strlen(cipherKey));
    for (int step : steps) {
        std::vector<double> plain, member, unciphered, passed;
        for (int r = 0; r < ROUNDS; r++) {
            plain.push_back(timeRead("\\bench-plain.bin", buf, step));
            member.push_back(timeRead("\\big.bin", buf, step));
            unciphered.push_back(timeRead("\\bigplain.bin", buf, step));
            passed.push_back(timeRead("\\bench-passed.bin", buf, step, &cipher));
        }
        auto rate = [](double seconds) { return SIZE / 1048576.0 / seconds; };
        auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
        double ratio = median(plain) / median(member);
        const char* verdict = step < 65536 ? "" : ratio >= TARGET ? "  (target met)" : "  (BELOW TARGET)";
        if (step >= 65536 && ratio < TARGET) met = false;
        printf("N = %7d: plain file %7.1f (%7.1f), enciphered member %7.1f (%7.1f), ratio %.3f (%.2f)"
               "; unenciphered member %7.1f; plain file with the XOR pass %7.1f, bound %.3f%s\n",
               step, rate(median(plain)), rate(best(plain)), rate(median(member)), rate(best(member)), ratio,
               best(plain) / best(member), rate(median(unciphered)), rate(median(passed)),
               median(plain) / median(passed), verdict);
    }
    double xorSpeed, copySpeed;
    cachedPieceSpeeds(xorSpeed, copySpeed);
    printf("XOR pass over a 256 KB piece in cache: %.1f GB/s (memcpy of the piece: %.1f GB/s)\n", xorSpeed,
           copySpeed);
    printf("target: enciphered member at least %.2f of the plain file for reads of 64 KB and 4 MB: %s\n", TARGET,
           met ? "met" : "NOT met");
    remove("bench-plain.bin");
    remove("bench-passed.bin");
    remove("bench.kpak");
    remove("bench-plain.kpak");
    return 0;
}
