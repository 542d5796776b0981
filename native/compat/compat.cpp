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
#include <pthread.h>

#undef select

// Paths: the units and their tests write Windows paths ("dir\file",
// "Z:\dir\file"). Every program of the native build is linked with --wrap
// for the C library's path functions (see native/CMakeLists.txt), which come
// here and pass the path on in its Linux form: drive Z: stands for the root
// of the file system (as _getcwd reports it) and backslashes become slashes.
extern "C" int __real_stat(const char*, struct stat*);
// The case lookup must use these real functions: a plain stat or opendir would go to the wrappers,
// which build a Slashed and so enter matchCase again.
extern "C" DIR* __real_opendir(const char*);

namespace {
// Windows finds a file whatever the letter case of its name: a path that
// does not exist as written is looked up component by component, ignoring
// case, as far as the components exist. A name being created keeps its own
// letters (only the folders above it are matched), so that the native tools
// can still make names that differ only in case.
void matchCase(std::string& path);

// With an existing folder /tmp, "/Tmp/New.txt" becomes "/tmp/New.txt". A path without a folder, or
// directly under the root, has nothing to match.
void matchFolderCase(std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return;
    std::string folder = path.substr(0, slash);
    matchCase(folder);
    path = folder + path.substr(slash);
}

// Rebuilds the path in `done` and assigns it only at the end, so a component that is not found
// leaves the whole path as it was given. With /data/log.txt on disk, "/Data/LOG.txt" grows from
// "/" over "/data/" to "/data/log.txt".
void matchCase(std::string& path)
{
    struct stat st;
    if (path.empty() || __real_stat(path.c_str(), &st) == 0) return;
    std::string done = path[0] == '/' ? "/" : "";
    size_t at = path[0] == '/' ? 1 : 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        std::string tried = done + part;
        // A component that exists as written is kept, so an exact name wins over one that differs
        // in case. Empty parts, from doubled or trailing slashes, are passed through.
        if (!part.empty() && __real_stat(tried.c_str(), &st) != 0) {
            DIR* d = __real_opendir(done.empty() ? "." : done.c_str());
            if (!d) return;
            bool found = false;
            while (dirent* e = readdir(d)) {
                if (strcasecmp(e->d_name, part.c_str()) == 0) {
                    tried = done + e->d_name;
                    found = true;
                    break;
                }
            }
            closedir(d);
            if (!found) return;
        }
        done = tried;
        if (end == path.size()) break;
        done += "/";
        at = end + 1;
    }
    path = done;
}

// Holds the converted path; p points into it and is valid only as long as the object. In the
// wrappers the temporary lives until the real call has returned. A null input leaves p null, and a
// copy's p would still point into the source object.
struct Slashed {
    std::string path;
    const char* p;
    explicit Slashed(const char* in, bool creating = false) : p(in)
    {
        if (!in) return;
        // The drive is dropped only when a slash follows: "Z:\home\x" becomes "/home/x", while
        // "C:\x" merely becomes "C:/x".
        bool drive = (in[0] == 'Z' || in[0] == 'z') && in[1] == ':' && (in[2] == '\\' || in[2] == '/');
        path = drive ? in + 2 : in;
        for (char& c : path)
            if (c == '\\') c = '/';
        if (creating) matchFolderCase(path);
        else matchCase(path);
        // Taken last, since the case matching may replace the string's buffer.
        p = path.c_str();
    }
};
}  // namespace

namespace {

// What a search HANDLE points to: made by FindFirstFileA and freed by FindClose. The folder is
// kept because readdir yields bare names, which stat cannot find without it.
struct Search {
    DIR* dir;
    std::string folder;
    std::string pattern;
};

// Moves the directory stream on to the next matching entry, for both the first and the following
// calls. When no entry is left, data is not touched.
bool fill(Search* s, WIN32_FIND_DATAA* data)
{
    while (dirent* e = readdir(s->dir)) {
        if (fnmatch(s->pattern.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
        memset(data, 0, sizeof *data);
        lstrcpynA(data->cFileName, e->d_name, sizeof data->cFileName);
        struct stat st;
        std::string full = s->folder + "/" + e->d_name;
        // An entry that cannot be examined, such as a dangling link, is still reported, with
        // attributes and size 0.
        if (stat(full.c_str(), &st) == 0) {
            data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
            if (!(st.st_mode & S_IWUSR)) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
            // The size is split into two 32-bit halves: 5 GiB, 0x140000000, gives low 0x40000000
            // and high 1.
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
    // A last component with wildcards rarely exists as a file, and then the path keeps its letters
    // here; the folder's case is matched when opendir goes through its wrapper.
    std::string p = Slashed(pattern).p;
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

// FALSE at the end does not release the search; FindClose must still be called.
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
    // The monotonic clock does not jump when the wall clock is set. The value wraps after 2^32 ms,
    // about 49.7 days, so intervals should be taken as DWORD differences.
    return (DWORD)((uint64_t)t.tv_sec * 1000u + t.tv_nsec / 1000000u);
}

DWORD timeGetTime(void)
{
    return GetTickCount();
}

void Sleep(DWORD milliseconds)
{
    timespec t = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    // When a signal interrupts it, nanosleep writes the remaining time back into t, so the loop
    // sleeps only the rest.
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
    // Base 0 lets the variable be written as 0x407 or as 1031 alike.
    return v ? (LANGID)strtoul(v, nullptr, 0) : (LANGID)0x409;
}

DWORD GetLastError(void)
{
    // This is an errno value, not a Windows error code, and later library calls may overwrite it.
    return (DWORD)errno;
}

// The count argument is ignored and worked out from the sets, because POSIX select needs the
// highest descriptor plus one: descriptors 3 and 7 give 8.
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
    // Read-only takes the write bits from everyone, but clearing it gives back only the owner's:
    // 0664 becomes 0444 and then 0644. Other attributes have no effect.
    m = (attributes & FILE_ATTRIBUTE_READONLY) ? (m & ~0222) : (m | S_IWUSR);
    return chmod(path, m) == 0;
}

// Values other than the two named here are treated as read and write.
static int protection(DWORD p)
{
    return p == PAGE_NOACCESS ? PROT_NONE : p == PAGE_READONLY ? PROT_READ : PROT_READ | PROT_WRITE;
}

// Sizes of the mappings handed out, for VirtualFree's MEM_RELEASE (size 0).
static std::map<void*, size_t> mappings;
// Guards mappings, since pages may be allocated and freed from several threads.
static std::mutex mappingsLock;

// The wanted address and the allocation type are ignored: the pages are usable at once and
// zero-filled. Size 0 makes mmap fail and gives null.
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
    // The previous protection is not tracked, so restoring from *old makes the pages read-write
    // whatever they were before.
    if (old) *old = PAGE_READWRITE;
    return mprotect(address, size, protection(protect)) == 0;
}

// Always unmaps the whole mapping, whatever size and type say. The address must be the one
// VirtualAlloc returned; one further inside is not found and gives FALSE.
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

namespace {
struct Thread {
    pthread_t id;
    LPTHREAD_START_ROUTINE start;
    LPVOID arg;
    // Set once pthread_join has been called, since a thread may be joined only once.
    bool joined;
};
// Adapts the Win32 thread routine to the signature pthread_create wants; the routine's result is
// dropped.
void* runThread(void* t)
{
    Thread* th = (Thread*)t;
    th->start(th->arg);
    return nullptr;
}
}  // namespace

// The flags are ignored, so the thread starts at once, and the id handed back is 0.
HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, LPVOID arg, DWORD, DWORD* id)
{
    Thread* t = new Thread{pthread_t(), start, arg, false};
    if (pthread_create(&t->id, nullptr, runThread, t) != 0) {
        delete t;
        return nullptr;
    }
    if (id) *id = 0;
    return t;
}

// The timeout is ignored: the call returns when the thread has ended, and at once on a second
// wait.
DWORD WaitForSingleObject(HANDLE thread, DWORD)
{
    Thread* t = (Thread*)thread;
    if (!t) return (DWORD)-1;
    if (!t->joined) pthread_join(t->id, nullptr);
    t->joined = true;
    return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE thread)
{
    Thread* t = (Thread*)thread;
    if (!t) return FALSE;
    // A thread nobody waited for is detached, so that the system reclaims its resources when it
    // ends; closing does not stop it.
    if (!t->joined) pthread_detach(t->id);
    delete t;
    return TRUE;
}

int _putenv(const char* assignment)
{
    if (!assignment) return -1;
    const char* eq = strchr(assignment, '=');
    if (!eq) return -1;
    // Splits at the first '=', so "A=b=c" sets A to "b=c".
    std::string name(assignment, eq - assignment);
    if (!eq[1]) return unsetenv(name.c_str());
    return setenv(name.c_str(), eq + 1, 1);
}


char* _getcwd(char* buffer, int size)
{
    char here[4096];
    if (!buffer || size <= 0 || !getcwd(here, sizeof here)) return nullptr;
    // The 3 extra bytes are "Z:" and the terminator: "/home/x" needs 10.
    if (strlen(here) + 3 > (size_t)size) {
        errno = ERANGE;
        return nullptr;
    }
    snprintf(buffer, (size_t)size, "Z:%s", here);
    for (char* c = buffer; *c; c++)
        if (*c == '/') *c = '\\';
    return buffer;
}

extern "C" {
FILE* __real_fopen(const char*, const char*);
// Modes that do not begin with 'r' may create the file, so only the folder's case is matched:
// writing "LOG.txt" beside "log.txt" makes a second file.
FILE* __wrap_fopen(const char* path, const char* mode)
{
    return __real_fopen(Slashed(path, mode && mode[0] != 'r').p, mode);
}
FILE* __real_freopen(const char*, const char*, FILE*);
FILE* __wrap_freopen(const char* path, const char* mode, FILE* f)
{
    return __real_freopen(Slashed(path, mode && mode[0] != 'r').p, mode, f);
}
int __real_stat(const char*, struct stat*);
int __wrap_stat(const char* path, struct stat* st) { return __real_stat(Slashed(path).p, st); }
int __real_access(const char*, int);
int __wrap_access(const char* path, int mode) { return __real_access(Slashed(path).p, mode); }
int __real_unlink(const char*);
int __wrap_unlink(const char* path) { return __real_unlink(Slashed(path).p); }
int __real_remove(const char*);
int __wrap_remove(const char* path) { return __real_remove(Slashed(path).p); }
int __real_rename(const char*, const char*);
// The source must exist and is matched in full, while the target keeps the letters of its new
// name.
int __wrap_rename(const char* from, const char* to) { return __real_rename(Slashed(from).p, Slashed(to, true).p); }
int __real_chmod(const char*, mode_t);
int __wrap_chmod(const char* path, mode_t mode) { return __real_chmod(Slashed(path).p, mode); }
int __real_mkdir(const char*, mode_t);
int __wrap_mkdir(const char* path, mode_t mode) { return __real_mkdir(Slashed(path, true).p, mode); }
int __real_rmdir(const char*);
int __wrap_rmdir(const char* path) { return __real_rmdir(Slashed(path).p); }
int __real_chdir(const char*);
int __wrap_chdir(const char* path) { return __real_chdir(Slashed(path).p); }
DIR* __real_opendir(const char*);
DIR* __wrap_opendir(const char* path) { return __real_opendir(Slashed(path).p); }
}

void GetSystemTime(SYSTEMTIME* out)
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    struct tm u;
    time_t secs = t.tv_sec;
    gmtime_r(&secs, &u);
    // struct tm counts years from 1900 and months from 0.
    out->wYear = (WORD)(u.tm_year + 1900);
    out->wMonth = (WORD)(u.tm_mon + 1);
    out->wDayOfWeek = (WORD)u.tm_wday;
    out->wDay = (WORD)u.tm_mday;
    out->wHour = (WORD)u.tm_hour;
    out->wMinute = (WORD)u.tm_min;
    out->wSecond = (WORD)u.tm_sec;
    out->wMilliseconds = (WORD)(t.tv_nsec / 1000000);
}

HANDLE GetCurrentProcess(void)
{
    // The same value as INVALID_HANDLE_VALUE and no Thread pointer, so it must not go to
    // WaitForSingleObject or CloseHandle.
    return (HANDLE)(intptr_t)-1;
}

DWORD GetPriorityClass(HANDLE)
{
    return NORMAL_PRIORITY_CLASS;
}

BOOL SetPriorityClass(HANDLE, DWORD)
{
    return TRUE;
}

BOOL SetDlgItemTextA(HWND, int, const char*) { return FALSE; }
HWND GetDlgItem(HWND, int) { return nullptr; }
BOOL ShowWindow(HWND, int) { return FALSE; }
BOOL EndDialog(HWND, INT_PTR) { return FALSE; }
HWND SetFocus(HWND) { return nullptr; }
LONG_PTR GetWindowLongPtrA(HWND, int) { return 0; }
LONG_PTR SetWindowLongPtrA(HWND, int, LONG_PTR) { return 0; }
