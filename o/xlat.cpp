#include "o/xlat.h"

#include <windows.h>
#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <string_view>
#include "o/BaseFile.h"
#include "o/ConfigInterface.h"
#include "o/FileSpec.h"
#include "o/trace.h"
#include "o/xlatFormats.h"
#include "o/zassert.h"

// ---------------------------------------------------------------------------
// Hooks

LanguageConfigHook xlatLanguageConfigHook = setLanguageConfig;

static unsigned short systemUserLangId() { return GetUserDefaultLangID(); }
UserLangIdHook userLangIdHook = systemUserLangId;

// ---------------------------------------------------------------------------
// Table entries

static const char* const langNames[NUM_LANGUAGES] = {
    "english", "french", "german", "spanish", "japanese", "portuguese",
};
static const char langChars[] = "EFGSJP";
static const char untranslatedText[] = "Untranslated text\n";

static int validLanguage(int language) { return language >= 0 && language < NUM_LANGUAGES; }

void LangTableNode::clear()
{
    next = nullptr;
    for (int i = 0; i < NUM_LANGUAGES; i++) texts[i] = nullptr;
    key = nullptr;
    refused = 0;
}

int LangTableNode::parse(int language, char*& pos)
{
    clear();
    if (!validLanguage(language) || !pos) return 0;
    int state = 0;
    char* p = pos;
    while (*p) {
        // p is at the start of a line.
        char* eol = strchr(p, '\n');
        char* nextLine = eol ? eol + 1 : p + strlen(p);
        if (state == 0) {
            if (*p == '*') {
                key = nextLine;
                state = 1;
            }
        } else if (state == 1) {
            if (*p == '-') {
                // The line end before the marker and the marker end the key.
                if (p > key) p[-1] = 0;
                p[0] = 0;
                texts[language] = nextLine;
                state = 2;
            }
        } else if (*p == '=') {
            if (p > texts[language]) p[-1] = 0;
            p[0] = 0;
            pos = nextLine;
            return 1;
        }
        p = nextLine;
    }
    pos = p;
    clear();
    return 0;
}

void LangTableNode::insertNode(LangTableNode* node)
{
    ZASSERT(node != NULL);
    if (!node) return;
    ZASSERT(node->key != NULL);
    if (!node->key) return;
    LangTableNode* prev = this;
    for (LangTableNode* cur = next; cur; prev = cur, cur = cur->next) {
        int c = strcmp(cur->key, node->key);
        if (c == 0) {
            trace(9, "Duplicate key in language hash bucket: \"%s\". Not added.\n", node->key);
            ZASSERT(false);
            return;
        }
        if (c > 0) break;
    }
    node->next = prev->next;
    prev->next = node;
}

LangTableNode* LangTableNode::findNode(const char* key)
{
    ZASSERT(key != NULL);
    if (!key) return nullptr;
    for (LangTableNode* cur = next; cur; cur = cur->next)
        if (strcmp(cur->key, key) == 0) return cur;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Translator

Translator theTranslator;
int Translator::currentLanguage = -1;

Translator::Translator()
{
    for (int i = 0; i < NUM_LANGUAGES; i++) {
        textBuffer[i] = nullptr;
        untranslated[i] = untranslatedText;
    }
    for (int i = 0; i < LANG_BUCKETS; i++) buckets[i].clear();
}

Translator::~Translator()
{
    for (int i = 0; i < LANG_BUCKETS; i++) {
        LangTableNode* node = buckets[i].next;
        while (node) {
            LangTableNode* next = node->next;
            delete node;
            node = next;
        }
        buckets[i].next = nullptr;
    }
    for (int i = 0; i < NUM_LANGUAGES; i++) {
        delete[] textBuffer[i];
        textBuffer[i] = nullptr;
    }
}

int Translator::keyToHash(const char* key)
{
    unsigned sum = 0;
    if (key)
        for (const unsigned char* p = (const unsigned char*)key; *p; p++) sum += *p;
    return (int)(sum % LANG_BUCKETS);
}

const char* Translator::lookup(const char* key)
{
    // Before a language is chosen the English text is shown as it is.
    if (currentLanguage == english || !validLanguage(currentLanguage)) return key;
    LangTableNode* node = key ? buckets[keyToHash(key)].findNode(key) : nullptr;
    if (node && node->texts[currentLanguage])
        return (node->refused & (1u << currentLanguage)) ? node->key : node->texts[currentLanguage];
    return untranslated[currentLanguage];
}

int Translator::loadLanguageText(int which, char* text, int size)
{
    ZASSERT(validLanguage(which));
    ZASSERT(text != NULL);
    if (!validLanguage(which) || !text || size < 0) {
        delete[] text;
        return 0;
    }
    textBuffer[which] = text;
    // The block holds size + 1 bytes: the file's last byte gives way to the
    // terminator (a file without a final line end loses its last record),
    // and the extra byte keeps an empty file terminated too.
    text[size] = 0;
    if (size > 0) text[size - 1] = 0;
    char* out = text;
    for (char* in = text; *in; in++)
        if (*in != '\r') *out++ = *in;
    *out = 0;

    char* pos = text;
    LangTableNode scratch;
    std::string refusedKeys;
    int refusedCount = 0;
    while (scratch.parse(which, pos)) {
        // The program formats with the key's arguments: a text that takes
        // them otherwise would read them wrongly (a number as a string).
        int wrong = !xlatConversionMismatch(scratch.key, scratch.texts[which]).empty();
        LangTableNode& bucket = buckets[keyToHash(scratch.key)];
        LangTableNode* node = bucket.findNode(scratch.key);
        if (!node) {
            node = new LangTableNode(scratch);
            bucket.insertNode(node);
        }
        // A later record overrides an earlier one with the same key.
        node->texts[which] = scratch.texts[which];
        if (wrong) {
            node->refused |= 1u << which;
            refusedCount++;
            refusedKeys += refusedKeys.empty() ? "\"" : ", \"";
            refusedKeys += scratch.key;
            refusedKeys += "\"";
        } else {
            node->refused &= ~(1u << which);
        }
    }
    if (refusedCount)
        trace(9, "%d translations of %s convert differently from their English text and are not used: %s\n",
              refusedCount, langToString(which), refusedKeys.c_str());
    return 1;
}

int Translator::loadLanguage(int which, const char* fileName)
{
    ZASSERT(validLanguage(which));
    if (!validLanguage(which)) return 0;
    ZASSERT(textBuffer[which] == NULL);
    if (textBuffer[which]) return 0;

    char path[FS_WORK_BUFFER_SIZE];
    strcpy(path, makeFileSpec(FS_DIR, dataDir, FS_FILE, fileName ? fileName : "", 0));

    // Looked up through the search roots (hard disk, then CD, and their
    // archives).
    if (!FileExists(path)) {
        trace(9, "Failed to open the translation file \"%s\"\n", path);
        return 0;
    }
    BaseFile bf;
    try {
        bf.open(path, FM_READ, 1);
    } catch (EX_UNABLE_TO_OPEN_FILE&) {
    }
    ZASSERT(bf.isOpen());
    if (!bf.isOpen()) {
        trace(9, "Failed to open the translation file \"%s\"\n", path);
        return 0;
    }
    int size = bf.size();
    if (size < 0 || size == INT_MAX) {
        bf.close();
        trace(9, "Failed to get translation file length for \"%s\"\n", path);
        return 0;
    }
    // Zeroed, so that a short read leaves no stray bytes.
    char* text = new char[(size_t)size + 1]();
    ZASSERT(text != NULL);
    bf.read(text, size, 0);
    bf.close();
    return loadLanguageText(which, text, size);
}

// ---------------------------------------------------------------------------
// Formatting with positional conversions

namespace {

enum ArgClass { ARG_NONE, ARG_INT, ARG_LONG, ARG_LLONG, ARG_SIZE, ARG_PTRDIFF, ARG_PTR, ARG_DOUBLE };

struct ArgSlot {
    ArgClass cls;
    union {
        long long i;
        const void* p;
        double d;
    };
};

// One conversion after its "!": flags, width, precision, length and the
// conversion letter, up to the closing "!". Returns the class of argument
// it takes, or ARG_NONE when the conversion cannot be printed safely (a '*'
// width, %n, a wide string or character, an unknown letter).
ArgClass classify(const char* spec, size_t len)
{
    if (len == 0 || len > 24) return ARG_NONE;
    char conv = spec[len - 1];
    size_t i = 0;
    while (i < len - 1 && strchr("-+ #0", spec[i])) i++;
    while (i < len - 1 && ((spec[i] >= '0' && spec[i] <= '9') || spec[i] == '.')) i++;
    const char* lenMod = spec + i;
    size_t lenModLen = len - 1 - i;
    for (size_t k = 0; k < lenModLen; k++)
        if (!strchr("hlLjztI3264", lenMod[k])) return ARG_NONE;
    std::string_view m(lenMod, lenModLen);
    if (strchr("diouxX", conv)) {
        if (m.empty() || m == "h" || m == "hh") return ARG_INT;
        if (m == "l") return ARG_LONG;
        if (m == "ll" || m == "I64" || m == "j") return ARG_LLONG;
        if (m == "z") return ARG_SIZE;
        if (m == "t") return ARG_PTRDIFF;
        if (m == "I32") return ARG_INT;
        return ARG_NONE;
    }
    if (conv == 'c') return m.empty() ? ARG_INT : ARG_NONE;
    if (conv == 's' || conv == 'p') return m.empty() ? ARG_PTR : ARG_NONE;
    if (strchr("feEgGaA", conv)) return (m.empty() || m == "l") ? ARG_DOUBLE : ARG_NONE;
    return ARG_NONE;
}

// Width of the pointer-sized and long classes decide how they share a slot:
// integers of every size are kept as long long, pointers and doubles apart.
int sameStorage(ArgClass a, ArgClass b)
{
    auto group = [](ArgClass c) { return c == ARG_PTR ? 1 : c == ARG_DOUBLE ? 2 : 0; };
    return group(a) == group(b);
}

// Output into dest[0..size): keeps the terminator, counts what the whole
// text needs.
struct Out {
    char* dest;
    size_t size;
    size_t used;   // characters stored
    size_t total;  // characters the whole text needs
    void put(const char* s, size_t n)
    {
        total += n;
        if (!dest || size == 0) return;
        size_t room = size - 1 - used;
        if (n > room) n = room;
        memcpy(dest + used, s, n);
        used += n;
        dest[used] = 0;
    }
    template <class T> void format(const char* spec, T value)
    {
        char* at = (dest && size > 0) ? dest + used : nullptr;
        size_t room = (dest && size > 0) ? size - used : 0;
        int n = snprintf(at, room, spec, value);
        if (n < 0) n = 0;
        total += (size_t)n;
        if (room > 0) {
            used += ((size_t)n < room) ? (size_t)n : room - 1;
            dest[used] = 0;
        }
    }
};

// A token of a format: literal text, a doubled percent sign, an ordinary or
// a positional conversion.
enum TokKind { TOK_TEXT, TOK_PERCENT, TOK_ORDINARY, TOK_POSITIONAL, TOK_BROKEN };

struct Token {
    TokKind kind;
    const char* start;  // the whole token
    size_t len;
    int index;          // positional: argument index (-1 when out of range)
    const char* spec;   // positional: the conversion between the two '!'
    size_t specLen;
};

// Reads the token at p and moves p past it.
Token nextToken(const char*& p)
{
    Token t = {TOK_TEXT, p, 0, -1, nullptr, 0};
    if (*p != '%') {
        const char* q = p;
        while (*q && *q != '%') q++;
        t.len = (size_t)(q - p);
        p = q;
        return t;
    }
    if (p[1] == '%') {
        t.kind = TOK_PERCENT;
        t.len = 2;
        p += 2;
        return t;
    }
    const char* q = p + 1;
    long index = 0;
    int digits = 0;
    while (*q >= '0' && *q <= '9') {
        if (index <= XLAT_MAX_ARGS) index = index * 10 + (*q - '0');
        q++;
        digits++;
    }
    if (digits > 0 && *q == '!') {
        const char* spec = q + 1;
        const char* close = strchr(spec, '!');
        if (!close) {
            // Unclosed: the rest of the format is this broken conversion.
            t.kind = TOK_BROKEN;
            t.len = strlen(p);
            p += t.len;
            return t;
        }
        t.kind = TOK_POSITIONAL;
        t.index = index < XLAT_MAX_ARGS ? (int)index : -1;
        t.spec = spec;
        t.specLen = (size_t)(close - spec);
        t.len = (size_t)(close + 1 - p);
        p = close + 1;
        return t;
    }
    // An ordinary conversion: up to and including its letter.
    q = p + 1;
    while (*q && strchr("-+ #0123456789.*hlLjztqI", *q)) q++;
    if (*q) q++;
    t.kind = TOK_ORDINARY;
    t.len = (size_t)(q - p);
    p = q;
    return t;
}

}  // namespace

int xlat_vsnprintf(char* dest, int size, const char* fmt, va_list ap)
{
    if (size < 0) size = 0;
    if (dest && size > 0) dest[0] = 0;
    if (!fmt) return 0;

    // First pass: does the format use positional conversions, and which
    // argument class does each index take?
    ArgClass classes[XLAT_MAX_ARGS];
    for (int i = 0; i < XLAT_MAX_ARGS; i++) classes[i] = ARG_NONE;
    // Ordinary conversions before the first positional one pass: they take
    // the arguments from the first one on, in order, as in a plain format
    // (one with a '*' width or precision would take two and cannot).
    // A %n conversion would write through its argument: a format that has
    // one is never handed to the C library, it goes the checked way below,
    // which takes the pointer from the list but prints nothing for it.
    int positional = 0, maxIndex = -1, sequential = 0, writesCount = 0;
    for (const char* p = fmt; *p;) {
        Token t = nextToken(p);
        if (t.kind == TOK_BROKEN) positional = 1;
        if (t.kind == TOK_ORDINARY && !positional && sequential < XLAT_MAX_ARGS
            && !memchr(t.start, '*', t.len)) {
            int i = sequential++;
            if (i > maxIndex) maxIndex = i;
            if (t.start[t.len - 1] == 'n') writesCount = 1;
            if (classes[i] == ARG_NONE)
                classes[i] = t.start[t.len - 1] == 'n' ? ARG_PTR : classify(t.start + 1, t.len - 1);
            continue;
        }
        if (t.kind == TOK_ORDINARY && t.start[t.len - 1] == 'n') writesCount = 1;
        if (t.kind != TOK_POSITIONAL) continue;
        positional = 1;
        if (t.index < 0) continue;
        if (t.index > maxIndex) maxIndex = t.index;
        if (classes[t.index] == ARG_NONE)
            classes[t.index] = (t.specLen && t.spec[t.specLen - 1] == 'n') ? ARG_PTR : classify(t.spec, t.specLen);
    }

    if (!positional && !writesCount) {
        va_list copy;
        va_copy(copy, ap);
        int n = vsnprintf(dest, dest ? (size_t)size : 0, fmt, copy);
        va_end(copy);
        return n < 0 ? 0 : n;
    }

    // Take the arguments in order, each as the class its conversion names;
    // an index that no conversion names is an int.
    ArgSlot slots[XLAT_MAX_ARGS];
    va_list args;
    va_copy(args, ap);
    for (int i = 0; i <= maxIndex; i++) {
        ArgClass c = classes[i] == ARG_NONE ? ARG_INT : classes[i];
        slots[i].cls = c;
        switch (c) {
        case ARG_LONG: slots[i].i = va_arg(args, long); break;
        case ARG_LLONG: slots[i].i = va_arg(args, long long); break;
        case ARG_SIZE: slots[i].i = (long long)va_arg(args, size_t); break;
        case ARG_PTRDIFF: slots[i].i = va_arg(args, ptrdiff_t); break;
        case ARG_PTR: slots[i].p = va_arg(args, const void*); break;
        case ARG_DOUBLE: slots[i].d = va_arg(args, double); break;
        default: slots[i].i = va_arg(args, int); break;
        }
    }
    va_end(args);

    Out out = {dest, (size_t)size, 0, 0};
    int seenPositional = 0;
    sequential = 0;
    for (const char* p = fmt; *p;) {
        Token t = nextToken(p);
        if (t.kind == TOK_POSITIONAL || t.kind == TOK_BROKEN) seenPositional = 1;
        if (t.kind == TOK_ORDINARY && !seenPositional && sequential < XLAT_MAX_ARGS
            && !memchr(t.start, '*', t.len)) {
            // Turned into the positional conversion of its place.
            t.kind = TOK_POSITIONAL;
            t.index = sequential++;
            t.spec = t.start + 1;
            t.specLen = t.len - 1;
        }
        switch (t.kind) {
        case TOK_TEXT: out.put(t.start, t.len); break;
        case TOK_PERCENT: out.put("%", 1); break;
        case TOK_ORDINARY:
            // An ordinary conversion in a positional format has no argument:
            // reported, and shown as written.
            ZASSERT(0);
            out.put(t.start, t.len);
            break;
        case TOK_BROKEN:
            ZASSERT(!"positional conversion closed by '!'");
            out.put(t.start, t.len);
            break;
        case TOK_POSITIONAL: {
            ArgClass c = classify(t.spec, t.specLen);
            ZASSERT(t.index >= 0 && t.index < XLAT_MAX_ARGS);
            ZASSERT(c != ARG_NONE);
            if (t.index < 0 || c == ARG_NONE) break;
            const ArgSlot& s = slots[t.index];
            ZASSERT(sameStorage(c, s.cls));
            if (!sameStorage(c, s.cls)) break;
            char spec[32];
            spec[0] = '%';
            memcpy(spec + 1, t.spec, t.specLen);
            spec[1 + t.specLen] = 0;
            switch (c) {
            case ARG_LONG: out.format(spec, (long)s.i); break;
            case ARG_LLONG: out.format(spec, s.i); break;
            case ARG_SIZE: out.format(spec, (size_t)s.i); break;
            case ARG_PTRDIFF: out.format(spec, (ptrdiff_t)s.i); break;
            case ARG_PTR: out.format(spec, s.p); break;
            case ARG_DOUBLE: out.format(spec, s.d); break;
            default: out.format(spec, (int)s.i); break;
            }
            break;
        }
        }
    }
    return out.total > (size_t)INT_MAX ? INT_MAX : (int)out.total;
}

int xlat_vsprintf(char* dest, const char* fmt, va_list ap)
{
    // The caller's buffer has no stated size: as with vsprintf, it must
    // hold the text.
    return xlat_vsnprintf(dest, INT_MAX, fmt, ap);
}

int xlat_sprintf(char* dest, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = xlat_vsprintf(dest, fmt, ap);
    va_end(ap);
    return n;
}

int xlat_snprintf(char* dest, int size, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = xlat_vsnprintf(dest, size, fmt, ap);
    va_end(ap);
    return n;
}

// ---------------------------------------------------------------------------
// Languages

int initXlat()
{
    theTranslator.loadLanguage(german, "xlat.german");
    theTranslator.loadLanguage(portuguese, "xlat.portuguese");
    return 1;
}

int setCurrentLanguage(int language)
{
    ZASSERT(validLanguage(language));
    if (!validLanguage(language)) return 0;
    if (Translator::currentLanguage == language) return 0;
    Translator::currentLanguage = language;
    if (xlatLanguageConfigHook) xlatLanguageConfigHook(langToString(language));
    return 1;
}

int getCurrentLanguage() { return Translator::currentLanguage; }

const char* langToString(int language)
{
    ZASSERT(validLanguage(language));
    return validLanguage(language) ? langNames[language] : langNames[english];
}

char langToChar(int language)
{
    ZASSERT(validLanguage(language));
    return validLanguage(language) ? langChars[language] : langChars[english];
}

int isLangChar(char c) { return c != 0 && strchr(langChars, c) != nullptr; }

const char* langToLocalString(int language) { return XLAT(langToString(language)); }

int stringToLang(const char* name)
{
    if (name)
        for (int i = 0; i < NUM_LANGUAGES; i++)
            if (strcmp(name, langNames[i]) == 0) return i;
    return english;
}

int getNativeLanguage()
{
    unsigned primary = (userLangIdHook ? userLangIdHook() : GetUserDefaultLangID()) & 0x3FF;
    switch (primary) {
    case 12: return french;
    case 7: return german;
    case 10: return spanish;
    case 17: return japanese;
    case 22: return portuguese;
    default: return english;
    }
}

void changeLanguageTo(int) {}
