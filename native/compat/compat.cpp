// Native build only: the Win32 calls of native/compat/windows.h.
#include <windows.h>
#include <mmsystem.h>
#include <winsock.h>

#include <dirent.h>
#include <errno.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <sys/mman.h>
#include <map>
#include <mutex>

#undef select

namespace {

struct Search {
    DIR* dir;
    std::string folder;
    std::string pattern;
};

bool fill(Search* s, WIN32_FIND_DATAA* data)
{
    while (dirent* e = readdir(s->dir)) {
        if (fnmatch(s->pattern.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
        memset(data, 0, sizeof *data);
        lstrcpynA(data->cFileName, e->d_name, sizeof data->cFileName);
        struct stat st;
        std::string full = s->folder + "/" + e->d_name;
        if (stat(full.c_str(), &st) == 0) {
            data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
            if (!(st.st_mode & S_IWUSR)) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
            data->nFileSizeLow = (DWORD)(st.st_size & 0xFFFFFFFFu);
            data->nFileSizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
        }
        return true;
    }
    return false;
}

}  // namespace

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data)
{
    if (!pattern || !data) return INVALID_HANDLE_VALUE;
    std::string p = pattern;
    for (char& c : p)
        if (c == '\\') c = '/';
    size_t slash = p.find_last_of('/');
    Search* s = new Search;
    s->folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    s->pattern = slash == std::string::npos ? p : p.substr(slash + 1);
    s->dir = opendir(s->folder.c_str());
    if (!s->dir || s->pattern.empty() || !fill(s, data)) {
        if (s->dir) closedir(s->dir);
        delete s;
        return INVALID_HANDLE_VALUE;
    }
    return s;
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data)
{
    if (!search || search == INVALID_HANDLE_VALUE || !data) return FALSE;
    return fill((Search*)search, data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE search)
{
    if (!search || search == INVALID_HANDLE_VALUE) return FALSE;
    Search* s = (Search*)search;
    closedir(s->dir);
    delete s;
    return TRUE;
}

DWORD GetTickCount(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (DWORD)((uint64_t)t.tv_sec * 1000u + t.tv_nsec / 1000000u);
}

DWORD timeGetTime(void)
{
    return GetTickCount();
}

void Sleep(DWORD milliseconds)
{
    timespec t = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

int MessageBoxA(HWND, const char* text, const char* caption, UINT)
{
    fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    return IDOK;
}

LANGID GetUserDefaultLangID(void)
{
    const char* v = getenv("AV_LANGID");
    return v ? (LANGID)strtoul(v, nullptr, 0) : (LANGID)0x409;
}

DWORD GetLastError(void)
{
    return (DWORD)errno;
}

int compatSelect(int, fd_set* r, fd_set* w, fd_set* e, struct timeval* t)
{
    int top = -1;
    for (int fd = 0; fd < FD_SETSIZE; fd++)
        if ((r && FD_ISSET(fd, r)) || (w && FD_ISSET(fd, w)) || (e && FD_ISSET(fd, e))) top = fd;
    return ::select(top + 1, r, w, e, t);
}

BOOL CreateDirectoryA(const char* path, void*)
{
    return path && mkdir(path, 0777) == 0;
}

BOOL RemoveDirectoryA(const char* path)
{
    return path && rmdir(path) == 0;
}

BOOL DeleteFileA(const char* path)
{
    return path && unlink(path) == 0;
}

DWORD GetFileAttributesA(const char* path)
{
    struct stat st;
    if (!path || stat(path, &st) != 0) return INVALID_FILE_ATTRIBUTES;
    DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    return a;
}

BOOL SetFileAttributesA(const char* path, DWORD attributes)
{
    struct stat st;
    if (!path || stat(path, &st) != 0) return FALSE;
    mode_t m = st.st_mode & 07777;
    m = (attributes & FILE_ATTRIBUTE_READONLY) ? (m & ~0222) : (m | S_IWUSR);
    return chmod(path, m) == 0;
}

static int protection(DWORD p)
{
    return p == PAGE_NOACCESS ? PROT_NONE : p == PAGE_READONLY ? PROT_READ : PROT_READ | PROT_WRITE;
}

// Sizes of the mappings handed out, for VirtualFree's MEM_RELEASE (size 0).
static std::map<void*, size_t> mappings;
static std::mutex mappingsLock;

void* VirtualAlloc(void*, size_t size, DWORD, DWORD protect)
{
    void* p = mmap(nullptr, size, protection(protect), MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    std::lock_guard<std::mutex> lock(mappingsLock);
    mappings[p] = size;
    return p;
}

BOOL VirtualProtect(void* address, size_t size, DWORD protect, DWORD* old)
{
    if (old) *old = PAGE_READWRITE;
    return mprotect(address, size, protection(protect)) == 0;
}

BOOL VirtualFree(void* address, size_t, DWORD)
{
    std::lock_guard<std::mutex> lock(mappingsLock);
    auto it = mappings.find(address);
    if (it == mappings.end()) return FALSE;
    munmap(address, it->second);
    mappings.erase(it);
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info)
{
    info->dwPageSize = (DWORD)sysconf(_SC_PAGESIZE);
    info->dwNumberOfProcessors = (DWORD)sysconf(_SC_NPROCESSORS_ONLN);
}
