#include "setup/CopyProgress.h"

#include "setup/InstallReport.h"

// The interface thread's state of the copy step; only that thread copies.
static int measuring = 0;
static int running = 0;
static int stopRequested = 0;
static unsigned long long totalBytes = 0, doneBytes = 0;
static int firstPercent = 0, lastPercent = 0, shownPercent = -1;

void copyMeasureBegin()
{
    measuring = 1;
    totalBytes = doneBytes = 0;
}

int copyMeasuring()
{
    return measuring;
}

int copyMeasure(const char* from)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (from && from[0] && GetFileAttributesExA(from, GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        totalBytes += ((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    return 1;
}

void copyProgressBegin(int fromPercent, int toPercent)
{
    measuring = 0;
    running = 1;
    stopRequested = 0;
    doneBytes = 0;
    firstPercent = fromPercent;
    lastPercent = toPercent;
    shownPercent = -1;
}

void copyProgressEnd()
{
    running = 0;
}

int copyInProgress()
{
    return running;
}

void copyRequestStop()
{
    if (running) stopRequested = 1;
}

int copyStopRequested()
{
    return stopRequested;
}

// The bar at the share of the bytes copied; the window's messages.
static void advance(unsigned long long bytes)
{
    // Outside the copy step (the fonts) nothing is shown and nothing
    // handled: the frame lets only the copy be stopped.
    if (!running) return;
    doneBytes += bytes;
    if (totalBytes > 0) {
        unsigned long long done = doneBytes < totalBytes ? doneBytes : totalBytes;
        int percent = firstPercent + (int)((lastPercent - firstPercent) * done / totalBytes);
        if (percent != shownPercent) {
            shownPercent = percent;
            currentInstallReport().progress(percent);
        }
    }
    currentInstallReport().betweenPieces();
}

int copyFileInPieces(const char* from, const char* to, unsigned long long* copied)
{
    if (stopRequested) return 0;
    // Like a copy by the system: the source's attributes (a read-only
    // target is not overwritten) and its times. They are asked for one by
    // one: the call that gives all of a file's information also asks its
    // volume for the serial number, which costs more than copying a small
    // file.
    DWORD sourceAttributes = GetFileAttributesA(from);
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES) return 0;
    HANDLE in = CreateFileA(from, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (in == INVALID_HANDLE_VALUE) return 0;
    FILETIME created, accessed, written;
    LARGE_INTEGER size;
    if (!GetFileTime(in, &created, &accessed, &written) || !GetFileSizeEx(in, &size)) {
        DWORD error = GetLastError();
        CloseHandle(in);
        SetLastError(error);
        return 0;
    }
    DWORD attributes = sourceAttributes & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_COMPRESSED);
    HANDLE out = CreateFileA(to, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                             (attributes ? attributes : FILE_ATTRIBUTE_NORMAL) & ~FILE_ATTRIBUTE_READONLY, NULL);
    if (out == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        CloseHandle(in);
        SetLastError(error);
        return 0;
    }
    static char piece[COPY_PIECE_SIZE];
    int ok = 1;
    while (ok) {
        DWORD got = 0, put = 0;
        if (!ReadFile(in, piece, sizeof piece, &got, NULL)) ok = 0;
        else if (got == 0) break;
        else if (!WriteFile(out, piece, got, &put, NULL) || put != got) ok = 0;
        else {
            advance(got);
            if (stopRequested) ok = 0;
        }
    }
    DWORD error = GetLastError();
    if (ok) SetFileTime(out, &created, &accessed, &written);
    CloseHandle(out);
    CloseHandle(in);
    if (!ok) {
        // A target written part way is no copy of the file.
        DeleteFileA(to);
        SetLastError(error);
        return 0;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(to, attributes);
    if (size.QuadPart == 0) advance(0);
    if (copied) *copied = (unsigned long long)size.QuadPart;
    return 1;
}
