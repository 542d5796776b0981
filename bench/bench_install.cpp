// The copy that the player waits for: the installation engine's maximal
// installation of a CD-sized fixture into a fresh destination, next to a
// plain CopyFileA of the same files, and the engine's removal of the
// installed tree next to a plain recursive delete. The two sides take
// turns (each round the other one goes first); the verdicts are the
// medians of the rounds' ratios.
//   bench_install.exe [rounds [megabytes]]     (default 11 rounds, 200 MB)
// Run from build/bench; the fixture (a few hundred files) is written into
// install-fixture there and removed at the end.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

#include "o/ConfigInterface.h"
#include "o/messageBox.h"
#include "o/staticString.h"
#include "o/xlat.h"
#include "setup/Install.h"
#include "setup/InstallPage.h"
#include "setup/Uninstall.h"
#include "setup/setup.h"

namespace {

double now()
{
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart / (double)f.QuadPart;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Every box is answered Yes, so that nothing waits for a click. The
// removal's question comes every round and is answered so; any other box
// is printed: in a benchmark run it means that something went wrong.
int answerYes(HWND, const char* text, const char* caption, UINT style)
{
    bool question = (style & MB_TYPEMASK) == MB_YESNO || (style & MB_TYPEMASK) == MB_YESNOCANCEL;
    if (!question && text && text[0]) printf("box \"%s\": %s\n", caption ? caption : "", text);
    return IDYES;
}

// The removal asks Windows to delete the running program at the next
// start; nothing of the benchmark is scheduled.
BOOL WINAPI noMove(LPCSTR, LPCSTR, DWORD) { return TRUE; }

std::string sourceDir;  // the fixture CD, without a trailing backslash
char* findFixtureCD(char* dest, int maxLen)
{
    lstrcpynA(dest, sourceDir.c_str(), maxLen);
    return dest;
}

struct FixtureFile {
    std::string path;  // relative to the CD
    DWORD size;
};

bool writeFixtureFile(const std::string& full, DWORD size, unsigned seed)
{
    static std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); i += 4) {
        seed = seed * 1103515245u + 12345u;
        memcpy(&block[i], &seed, 4);
    }
    HANDLE h = CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (DWORD done = 0; ok && done < size;) {
        DWORD n = size - done < block.size() ? size - done : (DWORD)block.size();
        DWORD put = 0;
        ok = WriteFile(h, block.data(), n, &put, nullptr) && put == n;
        done += n;
    }
    CloseHandle(h);
    return ok;
}

// The fixture CD: d\setup.cfg, eight big data files listed one by one,
// maps and sounds copied by patterns in the maximal installation. The
// sizes scale with the megabytes asked for (200: 8 x 16 MB, 40 x 1 MB,
// 252 x 128 KB, 301 files).
bool makeFixture(int megabytes, std::vector<FixtureFile>& files)
{
    double scale = megabytes / 200.0;
    const DWORD big = (DWORD)(16 * 1048576 * scale) & ~4095u, map = (DWORD)(1048576 * scale) & ~4095u,
                sound = (DWORD)(131072 * scale) & ~4095u;
    std::string config = "[setup]\r\n";
    config += "MakeDir0 = d\r\nMakeDir1 = data\r\nMakeDir2 = maps\r\nMakeDir3 = sounds\r\n";
    config += "CopyFile0 = d\\setup.cfg\r\n";
    for (int i = 0; i < 8; i++) {
        char name[32];
        snprintf(name, sizeof name, "data\\big%02d.dat", i);
        files.push_back({name, big});
        config += "CopyFile" + std::to_string(i + 1) + " = " + name + "\r\n";
    }
    for (int i = 0; i < 40; i++) files.push_back({"maps\\m" + std::to_string(100 + i) + ".map", map});
    for (int i = 0; i < 252; i++) files.push_back({"sounds\\s" + std::to_string(100 + i) + ".wav", sound});
    config += "CopyFileMax0 = maps\\*.map\r\nCopyFileMax1 = sounds\\*.wav\r\n";

    for (const char* dir : {"", "\\d", "\\data", "\\maps", "\\sounds"}) CreateDirectoryA((sourceDir + dir).c_str(), nullptr);
    std::string cfg = sourceDir + "\\d\\setup.cfg";
    FILE* f = fopen(cfg.c_str(), "wb");
    if (!f || fwrite(config.data(), 1, config.size(), f) != config.size()) return false;
    fclose(f);
    files.insert(files.begin(), {"d\\setup.cfg", (DWORD)config.size()});
    unsigned seed = 1;
    for (size_t i = 1; i < files.size(); i++)
        if (!writeFixtureFile(sourceDir + "\\" + files[i].path, files[i].size, seed++)) return false;
    return true;
}

// A plain recursive delete: every file, then the directory. `force` also
// clears read-only attributes first (for cleaning up, not for timing).
void plainDelete(const std::string& dir, bool force = false)
{
    WIN32_FIND_DATAA e;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &e);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!strcmp(e.cFileName, ".") || !strcmp(e.cFileName, "..")) continue;
            std::string child = dir + "\\" + e.cFileName;
            if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                plainDelete(child, force);
                continue;
            }
            if (force) SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(child.c_str());
        } while (FindNextFileA(h, &e));
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

void forceDelete(const std::string& dir) { plainDelete(dir, true); }

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Whether dest holds every fixture file with its size.
bool holdsFixture(const std::string& dest, const std::vector<FixtureFile>& files)
{
    for (const FixtureFile& f : files) {
        WIN32_FILE_ATTRIBUTE_DATA a;
        if (!GetFileAttributesExA((dest + "\\" + f.path).c_str(), GetFileExInfoStandard, &a) ||
            a.nFileSizeLow != f.size) {
            printf("%s lacks %s\n", dest.c_str(), f.path.c_str());
            return false;
        }
    }
    return true;
}

double plainCopy(const std::string& dest, const std::vector<FixtureFile>& files)
{
    double start = now();
    for (const char* dir : {"", "\\d", "\\data", "\\maps", "\\sounds"}) CreateDirectoryA((dest + dir).c_str(), nullptr);
    for (const FixtureFile& f : files)
        if (!CopyFileA((sourceDir + "\\" + f.path).c_str(), (dest + "\\" + f.path).c_str(), FALSE)) return -1;
    return now() - start;
}

// The engine's installation as the status page starts it: a maximal
// installation into dest, without a start-menu folder.
double engineInstall(const std::string& dest)
{
    // A fresh configuration each time: an installation points the roots
    // and keywords at the tree it made.
    configClear();
    snprintf(srcDir, sizeof srcDir, "%s\\", sourceDir.c_str());
    aerovaleLoadConfiguration(nullptr, nullptr, 10, 51);
    doMaximalInstall = 1;
    char* heapDest = (char*)kMalloc(dest.size() + 1);
    strcpy(heapDest, dest.c_str());
    installDestDir = heapDest;
    installDestStartFolder = nullptr;
    double start = now();
    int ok = performInstallation(nullptr, heapDest, nullptr);
    double t = now() - start;
    if (!ok) {
        if (installDestDir == heapDest) installDestDir = nullptr;
        kFree(heapDest);
        return -1;
    }
    return t;
}

double engineRemove(const std::string& dest)
{
    snprintf(installDir, sizeof installDir, "%s\\", dest.c_str());
    installGroup[0] = 0;
    double start = now();
    int r = performUninstall();
    double t = now() - start;
    return r == UNINSTALL_REMOVED ? t : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 11;
    int megabytes = argc > 2 ? atoi(argv[2]) : 200;
    if (rounds < 1 || megabytes < 1 || megabytes > 1000) {
        fprintf(stderr, "usage: bench_install [rounds [megabytes]]\n");
        return 2;
    }
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    std::string work = std::string(cwd) + "\\install-fixture";
    sourceDir = work + "\\cd";
    forceDelete(work);
    CreateDirectoryA(work.c_str(), nullptr);
    messageBoxHook = answerYes;
    moveFileExHook = noMove;
    findGameCDHook = findFixtureCD;
    std::vector<FixtureFile> files;
    if (!makeFixture(megabytes, files)) {
        printf("bench_install: cannot write the fixture in %s\n", work.c_str());
        forceDelete(work);
        return 1;
    }
    snprintf(srcDir, sizeof srcDir, "%s\\", sourceDir.c_str());
    aerovaleLoadConfiguration(nullptr, nullptr, 10, 51);
    initXlat();
    setCurrentLanguage(english);
    targetLang = english;
    double bytes = 0;
    for (const FixtureFile& f : files) bytes += f.size;
    printf("fixture: %zu files, %.1f MB; %d rounds, the engine and the plain calls take turns\n", files.size(),
           bytes / 1048576, rounds);

    std::vector<double> installRatio, removeRatio, engineTimes, plainTimes, engineDel, plainDel;
    int status = 0;
    for (int r = 0; r < rounds && !status; r++) {
        std::string engineDest = work + "\\engine" + std::to_string(r);
        std::string plainDest = work + "\\plain" + std::to_string(r);
        double e = 0, p = 0;
        for (int side = 0; side < 2; side++) {
            if ((side + r) % 2 == 0)
                e = engineInstall(engineDest);
            else
                p = plainCopy(plainDest, files);
        }
        if (e < 0 || p < 0 || !holdsFixture(engineDest, files) || !holdsFixture(plainDest, files)) {
            printf("round %d: the %s failed\n", r + 1, e < 0 ? "installation" : "plain copy");
            status = 1;
            break;
        }
        double er = 0, pr = 0;
        for (int side = 0; side < 2; side++) {
            if ((side + r) % 2 == 0) {
                er = engineRemove(engineDest);
            } else {
                double start = now();
                plainDelete(plainDest);
                pr = now() - start;
            }
        }
        if (er < 0 || exists(engineDest) || exists(plainDest)) {
            printf("round %d: the %s left the tree\n", r + 1, er < 0 || exists(engineDest) ? "removal" : "plain delete");
            status = 1;
            break;
        }
        engineTimes.push_back(e);
        plainTimes.push_back(p);
        engineDel.push_back(er);
        plainDel.push_back(pr);
        installRatio.push_back(p / e);
        removeRatio.push_back(pr / er);
        printf("round %d: install %.2f s, plain copy %.2f s (%.2f); removal %.3f s, plain delete %.3f s (%.2f)\n",
               r + 1, e, p, p / e, er, pr, pr / er);
    }
    forceDelete(work);
    if (status) return status;

    const double TARGET = 0.90;
    double mb = bytes / 1048576;
    printf("installation %.0f MB/s, plain copy %.0f MB/s (medians)\n", mb / median(engineTimes), mb / median(plainTimes));
    double ir = median(installRatio), rr = median(removeRatio);
    printf("install/copy ratio %.2f (target %.2f): %s\n", ir, TARGET, ir >= TARGET ? "met" : "NOT met");
    printf("removal/delete ratio %.2f (target %.2f): %s\n", rr, TARGET, rr >= TARGET ? "met" : "NOT met");
    return 0;
}
