#include "o/config.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <mutex>
#endif
#include "o/BaseFile.h"
#include "o/ConfigInterface.h"
#include "o/cipherKey.h"
#include "o/kpakFormat.h"
#include "o/staticString.h"
#include "o/xlat.h"
#include "o/zassert.h"
#include "o/winUtil.h"

const char escapeChar = '`';
const char startKeyword = '{';
const char endKeyword = '}';
const char defaultKeywordSeparator = '|';
const char startSection = '[';
const char endSection = ']';
const char prefixSeparator = '.';
const char commentSymbol[] = "//";

Configuration* configList[MAX_CONFIGS];
int totalConfigs = 0;

// The lock of every configuration: one, taken again freely by the thread
// that holds it (a lookup starts lookups of its own). Made on first use, so
// that the global configurations, which register before the program
// starts, find it whatever the order of construction.
namespace {
#ifdef _WIN32
class RecursiveLock {
public:
    RecursiveLock() { InitializeCriticalSection(&section); }
    ~RecursiveLock() { DeleteCriticalSection(&section); }
    void lock() { EnterCriticalSection(&section); }
    void unlock() { LeaveCriticalSection(&section); }

private:
    CRITICAL_SECTION section;
};
#else
typedef std::recursive_mutex RecursiveLock;
#endif
RecursiveLock& configurationLock()
{
    static RecursiveLock lock;
    return lock;
}
}

ConfigLock::ConfigLock() { configurationLock().lock(); }
ConfigLock::~ConfigLock() { configurationLock().unlock(); }

// One lookup request: a top-level getKeyword or interpret together with
// every lookup that its references start, the configuration files of {@}
// references and their missionSpec lookups included. They share one budget
// of references and one depth, so no text, however it refers to itself or
// to other files, resolves without bound. Each thread has its own (the
// diagnostics workers read the configuration too).
struct LookupRequest {
    int references;     // references this request may still resolve
    int depth;          // where a lookup started inside the request begins
    int reported;       // LimitReport bits of the limits reported already
};
// Each limit is reported at most once per request: a value that breaks it
// is usually met again by every reference of the request.
enum LimitReport { REPORT_BUDGET = 1, REPORT_RAW_LENGTH = 2, REPORT_VALUE_LENGTH = 4 };
static thread_local LookupRequest* activeRequest = nullptr;

// Starts a request unless one is running on this thread; the one that
// started it ends it.
namespace {
struct RequestScope {
    ConfigLock lock;
    LookupRequest own;
    LookupRequest* request;
    int started;
    RequestScope() : own{MAX_REFERENCES_PER_LOOKUP, 0, 0}, request(activeRequest), started(0)
    {
        if (!request) {
            request = activeRequest = &own;
            started = 1;
        }
    }
    ~RequestScope()
    {
        if (started) activeRequest = nullptr;
    }
};
}

// Reports a limit of the request (outside one, every time).
static void limitReached(LookupRequest* request, int which, const char* condition, unsigned line)
{
    if (request) {
        if (request->reported & which) return;
        request->reported |= which;
    }
    zassert(condition, __FILE__, line);
}

// A reference beyond the request's depth or count gives an empty text; the
// first one of a request is reported.
static void budgetSpent(LookupRequest* request)
{
    limitReached(request, REPORT_BUDGET, LOOKUP_BUDGET_REPORT, __LINE__);
}

// ---------------------------------------------------------------------------
// Small text helpers (ASCII case folding: the files are plain ASCII and the
// comparison must not depend on the C library's locale).

static inline char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

static inline int isBlank(char c) { return c == ' ' || c == '\t'; }
static inline int isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Every text buffer is allocated with this many zero bytes after its
// terminator, so that the line search may read it four bytes at a time.
enum { TEXT_PADDING = 4 };

// The next LF at or after p, or the terminator. Lookups spend their time
// here: it tests four characters per step.
static char* findLineFeed(char* p)
{
    while (((uintptr_t)p & 3) != 0) {
        if (*p == '\n' || !*p) return p;
        p++;
    }
    for (;;) {
        uint32_t v;
        memcpy(&v, p, 4);
        uint32_t lf = v ^ 0x0A0A0A0Au;
        if (((v - 0x01010101u) & ~v & 0x80808080u) | ((lf - 0x01010101u) & ~lf & 0x80808080u))
            break;
        p += 4;
    }
    while (*p != '\n' && *p) p++;
    return p;
}

// The position after the next LF and every following CR, LF, blank and
// tab: the first non-blank character of the next non-empty line; the end of
// the text when no LF follows.
static char* skipLine(char* p)
{
    p = findLineFeed(p);
    if (!*p) return p;
    p++;
    while (isLineEnd(*p) || isBlank(*p)) p++;
    return p;
}

// The start of the next line (after one CR, LF or CR LF).
static char* nextLine(char* p)
{
    while (*p && !isLineEnd(*p)) p++;
    if (*p == '\r') p++;
    if (*p == '\n') p++;
    return p;
}

// The three sources of a reference besides configuration texts.

// The environment variable `name`, cut to a raw value's size.
static int findKeywordInEnv(const char* name, char* out)
{
    const char* value = getenv(name);
    if (!value) return 0;
    copyCut(out, value, LONGEST_SYMBOL);
    return 1;
}

// The registry entry that `path` names (at most 79 characters into dest,
// which holds 80). The one place where a reference reaches the registry,
// which exists only in the Windows build.
static int findKeywordInRegistry(const char* path, char* dest)
{
    return utilGetRegistryEntry((char*)path, dest);
}

// ---------------------------------------------------------------------------
// The list of registered configurations.

void addToConfigList(Configuration* config)
{
    ConfigLock lock;
    ZASSERT(totalConfigs < MAX_CONFIGS);
    // No room: the configuration stays unregistered and the list intact.
    if (totalConfigs >= MAX_CONFIGS) return;
    configList[totalConfigs++] = config;
}

static int isRegistered(const Configuration* config)
{
    for (int i = 0; i < totalConfigs; i++)
        if (configList[i] == config) return 1;
    return 0;
}

void removeFromConfigList(Configuration* config)
{
    ConfigLock lock;
    int offset = 0;
    int kept = 0;
    for (int i = 0; i < totalConfigs; i++) {
        if (configList[i] == config) {
            offset++;
            continue;
        }
        configList[kept++] = configList[i];
    }
    for (int i = kept; i < totalConfigs; i++) configList[i] = nullptr;
    totalConfigs = kept;
    ZASSERT(offset);
}

Configuration* getConfigListItem(const char* name)
{
    if (!name) return nullptr;
    ConfigLock lock;
    size_t n = strlen(name);
    for (int i = 0; i < totalConfigs; i++) {
        Configuration* c = configList[i];
        if (c->nameLength == (int)n + 1 && sameIgnoringCase(c->name, name, n)
            && c->name[n] == prefixSeparator)
            return c;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Construction, clearing, appending.

static char emptyName[] = "";

Configuration::Configuration(const char* configName)
    : text(nullptr), envLookup(0), name(emptyName), nameLength(0), modified(0)
{
    if (configName) {
        size_t n = strlen(configName);
        name = new char[n + 2];
        memcpy(name, configName, n);
        name[n] = prefixSeparator;
        name[n + 1] = 0;
        nameLength = (int)n + 1;
    }
    addToConfigList(this);
}

Configuration::~Configuration()
{
    ConfigLock lock;
    clear();
    if (nameLength) delete[] name;
    // One that found the list full was never registered (and was reported
    // then); it leaves without a second report.
    if (isRegistered(this)) removeFromConfigList(this);
}

void Configuration::clear()
{
    ConfigLock lock;
    free(text);
    text = nullptr;
    indexLines();
}

void Configuration::indexLines()
{
    free(lineIndex);
    lineIndex = nullptr;
    lineCount = 0;
    if (!text) return;
    char* start = text;
    while (isBlank(*start) || isLineEnd(*start)) start++;
    int count = 0;
    for (char* p = start; *p; p = skipLine(p)) count++;
    if (!count) return;
    lineIndex = (int*)malloc(count * sizeof(int));
    if (!lineIndex) return;
    for (char* p = start; *p; p = skipLine(p)) lineIndex[lineCount++] = (int)(p - text);
}

void Configuration::append(const char* add)
{
    if (!add) return;
    ConfigLock lock;
    size_t n = strlen(add);
    while (n && isLineEnd(add[n - 1])) n--;
    size_t old = text ? strlen(text) : 0;
    char* grown = (char*)malloc(old + n + 3 + TEXT_PADDING);
    if (!grown) return;
    if (old) memcpy(grown, text, old);
    memcpy(grown + old, add, n);
    memcpy(grown + old + n, "\r\n", 3);
    memset(grown + old + n + 3, 0, TEXT_PADDING);
    free(text);
    text = grown;
    indexLines();
    memSafe();
}

void Configuration::addString(const char* format, ...)
{
    // A line that would not fit is reported and cut at the buffer.
    char addMe[256];
    va_list ap;
    va_start(ap, format);
    int n = xlat_vsnprintf(addMe, sizeof addMe, format ? format : "", ap);
    va_end(ap);
    if (n < 0) addMe[0] = 0;
    if (n >= (int)sizeof addMe) zassert("strlen(addMe)<256", __FILE__, __LINE__);
    append(addMe);
}

void Configuration::addSection(const char* sectionName)
{
    if (!sectionName) sectionName = "";
    ZASSERT(sectionName[0] != startSection);
    // Section names are file names and marker words; a longer one is cut so
    // that its header line still fits.
    addString("[%.250s]", sectionName);
}

void Configuration::addFile(const char* path)
{
    if (!path) return;
    int size = 0;
    char* content = nullptr;
    try {
        content = (char*)loadFile((char*)path, 1, &size, 1);
    } catch (EX_UNABLE_TO_OPEN_FILE&) {
        // Listed but unreadable (an archive that cannot be opened): adds
        // nothing, like a missing file.
        return;
    }
    if (!content) return;
    if (size < 0) size = 0;
    if (size >= 3 && content[0] == 0 && content[2] == 0)
        kramXor(content, (size_t)size, 0, cipherKey, cipherKeyLength);
    content[size] = 0;
    append(content);
    delete[] content;
}

void Configuration::addArgs(const char* args)
{
    if (!args || !*args) return;
    size_t len = strlen(args);
    // A semicolon becomes two characters, so the copy can double in size.
    char* copy = (char*)malloc(2 * len + 1);
    if (!copy) return;
    char* out = copy;
    const char* p = args;
    while (*p) {
        if (*p == '@') {
            const char* word = ++p;
            while (*p && !isBlank(*p) && *p != ';') p++;
            size_t n = (size_t)(p - word);
            // A file name longer than any path is not a file; it is skipped
            // like a missing one.
            char fileName[260];
            if (n > 0 && n < sizeof fileName) {
                memcpy(fileName, word, n);
                fileName[n] = 0;
                if (FileExists(fileName)) addFile(fileName);
            }
            continue;
        }
        if (*p == ';') {
            *out++ = '\r';
            *out++ = '\n';
        } else {
            *out++ = *p;
        }
        p++;
    }
    *out = 0;
    if (copy[0]) append(copy);
    free(copy);
}

// ---------------------------------------------------------------------------
// Line search and raw values.

char* Configuration::seekTo(const char* key) const
{
    if (!text || !key) return nullptr;
    size_t n = strlen(key);
    if (!n) return nullptr;
    char first = upper(key[0]);
    for (int i = 0; i < lineCount; i++) {
        char* p = text + lineIndex[i];
        if (upper(*p) == first && sameIgnoringCase(p, key, n)) {
            const char* q = p + n;
            while (isBlank(*q)) q++;
            if (*q == '=') return p;
        }
    }
    return nullptr;
}

int Configuration::findKeywordInData(const char* key, char* out) const
{
    char* p = seekTo(key);
    if (!p) return 0;
    while (*p != '=') p++;
    while (*p == '=' || isBlank(*p)) p++;
    char* raw = out;
    char* last = out + LONGEST_SYMBOL - 1;
    int quoted = 0;
    for (; *p && !isLineEnd(*p); p++) {
        if (*p == '"' && p[-1] != escapeChar) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && p[0] == commentSymbol[0] && p[1] == commentSymbol[1]) break;
        if (raw >= last) {
            limitReached(activeRequest, REPORT_RAW_LENGTH, "raw-tempStorage < LONGEST_SYMBOL-1", __LINE__);
            break;
        }
        *raw++ = *p;
    }
    *raw = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Interpretation.

// An output position with its limit: characters beyond the limit are
// dropped and `full` is set.
struct Configuration::Output {
    char* start;
    char* p;
    char* end;      // the last character's place is end - 1; *end takes the terminator
    int full;
    LookupRequest* request;     // the budget this output's references draw on

    Output(char* buffer, int size, LookupRequest* lookup)
        : start(buffer), p(buffer), end(buffer + size - 1), full(0), request(lookup) {}
    void put(char c)
    {
        if (p < end) *p++ = c;
        else full = 1;
    }
    void put(const char* s)
    {
        while (*s) put(*s++);
    }
    void terminate() { *p = 0; }
};

// Removes trailing blanks and tabs written since `from`.
static void trimSince(char*& p, char* from)
{
    while (p > from && isBlank(p[-1])) p--;
}

int Configuration::interpretInto(Output& out, const char* source, int depth)
{
    char* from = out.p;
    const char* s = source;
    while (*s && !out.full) {
        if (*s == escapeChar) {
            s++;
            if (!*s) break;
            char c = *s++;
            out.put(c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c);
        } else if (*s == startKeyword) {
            s = interpretKeyword(out, s, depth);
        } else {
            out.put(*s++);
        }
    }
    trimSince(out.p, from);
    return !out.full;
}

// Skips a reference that starts at `s` ({ ... } with nested pairs).
static const char* skipReference(const char* s)
{
    int level = 0;
    for (; *s; s++) {
        if (*s == escapeChar && s[1]) { s++; continue; }
        if (*s == startKeyword) level++;
        else if (*s == endKeyword && --level == 0) return s + 1;
    }
    return s;
}

const char* Configuration::interpretKeyword(Output& out, const char* s, int depth)
{
    if (depth >= MAX_REFERENCE_DEPTH || --out.request->references < 0) {
        budgetSpent(out.request);
        return skipReference(s);
    }
    s++;
    char nameBuffer[LONGEST_SYMBOL];
    Output name(nameBuffer, sizeof nameBuffer, out.request);
    while (*s && *s != endKeyword && *s != defaultKeywordSeparator) {
        if (*s == startKeyword) s = interpretKeyword(name, s, depth + 1);
        else name.put(upper(*s++));
    }
    name.terminate();

    // The default is kept as written (nested pairs and escapes included) and
    // interpreted only when it is used.
    char defBuffer[LONGEST_SYMBOL];
    Output def(defBuffer, sizeof defBuffer, out.request);
    if (*s == defaultKeywordSeparator) {
        s++;
        int level = 0;
        while (*s && !(*s == endKeyword && level == 0)) {
            if (*s == escapeChar && s[1]) {
                def.put(*s++);
            } else if (*s == startKeyword) {
                level++;
            } else if (*s == endKeyword) {
                level--;
            }
            def.put(*s++);
        }
    }
    def.terminate();

    getKeywordAndMovePtr(nameBuffer, defBuffer, out, 1, depth + 1);
    if (*s == endKeyword) s++;
    return s;
}

int Configuration::getKeywordAndMovePtr(const char* key, const char* def, Output& out,
                                        int marker, int depth)
{
    char raw[LONGEST_SYMBOL];
    int found = 0;

    if (key[0] == '&') {
        char entry[80];
        entry[0] = 0;
        if (findKeywordInRegistry(key + 1, entry)) {
            entry[sizeof entry - 1] = 0;
            for (const char* e = entry; *e; e++) {
                if (*e == startKeyword || *e == endKeyword) out.put(escapeChar);
                out.put(*e);
            }
            return 1;
        }
        if (def[0]) interpretInto(out, def, depth);
        return 0;
    }

    if (key[0] == '@') {
        const char* dot = strchr(key + 1, prefixSeparator);
        if (!dot) {
            raw[0] = 0;
            found = 1;
        } else {
            // The file's configuration and the missionSpec lookup's local
            // arguments are registered while the reference resolves: with
            // no room left for both, the request has gone too deep.
            if (totalConfigs + 2 > MAX_CONFIGS) {
                budgetSpent(out.request);
                return 0;
            }
            char filePart[256];
            size_t n = (size_t)(dot - (key + 1));
            if (n >= sizeof filePart) n = sizeof filePart - 1;
            memcpy(filePart, key + 1, n);
            filePart[n] = 0;
            Configuration mission(filePart);
            // The missionSpec lookup is part of this request: it goes on
            // from this depth with what is left of the budget.
            char path[512];
            int outer = out.request->depth;
            out.request->depth = depth;
            copyCut(path, getConfigString("missionSpec", filePart, nullptr, nullptr), sizeof path);
            out.request->depth = outer;
            mission.addFile(path);
            found = mission.findKeywordInData(dot + 1, raw);
        }
    } else {
        if (key[0] == '_' && envLookup) found = findKeywordInEnv(key + 1, raw);
        for (int i = totalConfigs - 1; i >= 0 && !found; i--) {
            Configuration* c = configList[i];
            if (!c->text) continue;
            if (!c->nameLength)
                found = c->findKeywordInData(key, raw);
            else if (sameIgnoringCase(key, c->name, c->nameLength))
                found = c->findKeywordInData(key + c->nameLength, raw);
        }
    }

    if (found) {
        interpretInto(out, raw, depth);
        return 1;
    }
    if (def[0]) {
        interpretInto(out, def, depth);
    } else if (marker) {
        out.put(startKeyword);
        out.put("Not Found:");
        out.put(key);
        out.put(endKeyword);
    }
    return 0;
}

void Configuration::interpret(char* out, const char* source, int outSize)
{
    if (!out || outSize <= 0) return;
    RequestScope scope;
    if (!text || !source) {
        out[0] = 0;
        return;
    }
    Output o(out, outSize, scope.request);
    interpretInto(o, source, scope.request->depth);
    o.terminate();
    if (o.full && outSize >= LONGEST_SYMBOL)
        limitReached(scope.request, REPORT_VALUE_LENGTH, "(refined-original) < LONGEST_SYMBOL", __LINE__);
}

int Configuration::getKeyword(const char* key, char* out, int outSize)
{
    if (!out || outSize <= 0) return 0;
    RequestScope scope;
    if (!text) return 0;
    Output o(out, outSize, scope.request);
    int found = key ? getKeywordAndMovePtr(key, "", o, 0, scope.request->depth) : 0;
    o.terminate();
    if (o.full && outSize >= LONGEST_SYMBOL)
        limitReached(scope.request, REPORT_VALUE_LENGTH, "(refined-original) < LONGEST_SYMBOL", __LINE__);
    return found;
}

// ---------------------------------------------------------------------------
// Changing keywords.

int Configuration::setKeyword(const char* key, const char* value)
{
    if (!key) return 0;
    ConfigLock lock;
    if (!value) value = "";
    Configuration* target = this;
    if (strchr(key, prefixSeparator)) {
        for (int i = totalConfigs - 1; i >= 0; i--) {
            Configuration* c = configList[i];
            if (c->nameLength && sameIgnoringCase(key, c->name, c->nameLength)) {
                target = c;
                key += c->nameLength;
                break;
            }
        }
    }
    int replaced = target->removeKeyword(key);
    target->addString("%s = \"%s\"", key, value);
    target->modified = 1;
    return replaced;
}

int Configuration::removeKeyword(const char* key)
{
    ConfigLock lock;
    if (!text) return 0;
    int removed = 0;
    char* p;
    while ((p = seekTo(key)) != nullptr) {
        char* next = skipLine(p);
        size_t rest = strlen(next);
        size_t gap = (size_t)(next - p);
        memmove(p, next, rest + 1);
        memset(p + rest + 1, 0, gap);
        indexLines();
        removed = 1;
    }
    return removed;
}

// ---------------------------------------------------------------------------
// Sections.

// The first header line at or after the line start `line`: the position of
// its first startSection, or null.
static char* seekNextSection(char* line)
{
    for (; *line; line = nextLine(line)) {
        char* h = line;
        while (isBlank(*h)) h++;
        if (*h == startSection) return h;
    }
    return nullptr;
}

// The position after a header that starts at h, and after the blanks that
// follow it: where a further header of the same line would start.
static char* afterHeader(char* h)
{
    while (*h && *h != endSection && !isLineEnd(*h)) h++;
    if (*h != endSection) return h;
    h++;
    while (isBlank(*h)) h++;
    return h;
}

// The first header that begins with `wanted` (n characters, compared
// ignoring case); every header of a line is tried ([a][b] names two).
static char* seekSection(char* text, const char* wanted, size_t n)
{
    for (char* h = seekNextSection(text); h; h = seekNextSection(nextLine(h))) {
        for (char* x = h; *x == startSection; x = afterHeader(x))
            if (sameIgnoringCase(x, wanted, n)) return x;
    }
    return nullptr;
}

char* Configuration::getSection(const char* sectionName, int& length)
{
    ConfigLock lock;
    if (!text || !sectionName) return nullptr;
    char wanted[LONGEST_SYMBOL];
    if (sectionName[0] == startSection)
        copyCut(wanted, sectionName, sizeof wanted);
    else
        snprintf(wanted, sizeof wanted, "%c%s%c", startSection, sectionName, endSection);

    char* s = seekSection(text, wanted, strlen(wanted));
    if (!s) return nullptr;
    while (*s && !isLineEnd(*s)) s++;
    if (!*s) {
        zassert("*s", __FILE__, __LINE__);
        return nullptr;
    }
    char* body = nextLine(s);
    if (!*body) return nullptr;     // the header is the last line
    char* end = body;
    while (*end && *end != startSection) end = nextLine(end);
    length = (int)(end - body);
    return body;
}

char* Configuration::dupSection(const char* sectionName)
{
    int length = 0;
    char* body = getSection(sectionName, length);
    if (!body || length <= 0) return nullptr;
    char* copy = new char[length + 1];
    memcpy(copy, body, length);
    copy[length] = 0;
    return copy;
}

char* Configuration::getSectionList(const char* prefix, char* out, int outSize)
{
    if (!out || outSize <= 0) return out;
    ConfigLock lock;
    out[0] = 0;
    if (!text) return out;
    if (!prefix) prefix = "";
    size_t prefixLength = strlen(prefix);
    size_t used = 0;
    for (char* h = seekNextSection(text); h; h = seekNextSection(nextLine(h))) {
        char* lineEnd = h;
        while (*lineEnd && !isLineEnd(*lineEnd)) lineEnd++;
        if (!*nextLine(lineEnd)) continue;      // header on the last line
        for (; *h == startSection; h = afterHeader(h)) {
            char* sectionStart = h + 1;
            char* e = sectionStart;
            while (*e && *e != endSection && !isLineEnd(*e)) e++;
            if (*e != endSection) break;
            size_t n = (size_t)(e - sectionStart);
            if (n > LONGEST_SECTION_NAME) n = LONGEST_SECTION_NAME;
            if (sameIgnoringCase(sectionStart, prefix, prefixLength) && n >= prefixLength
                && used + n + 1 < (size_t)outSize) {
                memcpy(out + used, sectionStart, n);
                used += n;
                out[used++] = ';';
                out[used] = 0;
            }
        }
    }
    return out;
}
