// Translation of the program's English texts. XLAT looks an English text up
// in the table of the current language, loaded at start from a translation
// file of the data directory; xlat_sprintf and its relatives format with
// positional conversions ("%1!s! (%0!d!)") so that a translated format can
// take its arguments in another order.
//
// Translation file: text lines (CR dropped), records of the form
//   *            any line starting with '*' opens a record
//   key lines
//   -            ends the key; the line end before it is not part of it
//   text lines
//   =            ends the text the same way
// The file's last byte is dropped, so it must end with a line end.
#pragma once
#include <stdarg.h>

enum LangId {
    english = 0,
    french = 1,
    german = 2,
    spanish = 3,
    japanese = 4,
    portuguese = 5,
};
enum { NUM_LANGUAGES = 6, LANG_BUCKETS = 256 };

// One table entry; a bucket head uses only `next`.
struct LangTableNode {
    LangTableNode* next;
    char* texts[NUM_LANGUAGES];  // null where a language has no translation
    char* key;                   // the English text
    // Bit (1 << language) set where that language's text converts the
    // arguments otherwise than the key: it is kept for checkers but never
    // used, the key is shown instead.
    unsigned refused;

    void clear();
    // Reads the next record from pos (a NUL-terminated text that it cuts up
    // in place) into this entry's key and texts[language]; pos moves past
    // the record. 0 when the text holds no further complete record.
    int parse(int language, char*& pos);
    // On a bucket head: inserts node in ascending key order; an equal key
    // already present is reported and the node not added.
    void insertNode(LangTableNode* node);
    // On a bucket head: the entry with this key, or null.
    LangTableNode* findNode(const char* key);
};

class Translator {
public:
    Translator();
    // Releases the entries and the loaded texts.
    ~Translator();
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    char* textBuffer[NUM_LANGUAGES];  // owned loaded texts, released with the translator
    LangTableNode buckets[LANG_BUCKETS];
    const char* untranslated[NUM_LANGUAGES];

    // The current language; -1 before one is chosen.
    static int currentLanguage;

    static int keyToHash(const char* key);
    // The current language's text for key: the key itself for English (and
    // before any language is chosen), "Untranslated text\n" when missing.
    const char* lookup(const char* key);
    // Loads the translation file of that name from the data directory; 1
    // when loaded, 0 when it is missing or its length cannot be read.
    int loadLanguage(int which, const char* fileName);
    // Takes over a heap block (new char[size + 1]) holding a translation
    // file's `size` bytes and enters its records; used by loadLanguage. A
    // text whose conversions differ from its key's is refused (the key is
    // shown in its place); all refused ones of a load are traced in one
    // line.
    int loadLanguageText(int which, char* text, int size);
};

extern Translator theTranslator;

inline const char* XLAT(const char* text) { return theTranslator.lookup(text); }

// Formatting with positional conversions. A format uses either only
// positional conversions ("%" index "!" conversion "!") or only ordinary
// ones; "%%" is a literal percent sign in both. xlat_vsnprintf writes at
// most size characters including the terminator and returns the length the
// whole text needs (so a result >= size means it was cut). A %n conversion
// is never run: it is reported and writes nothing.
int xlat_vsnprintf(char* dest, int size, const char* fmt, va_list ap);
int xlat_vsprintf(char* dest, const char* fmt, va_list ap);
int xlat_sprintf(char* dest, const char* fmt, ...);
int xlat_snprintf(char* dest, int size, const char* fmt, ...);

enum { XLAT_MAX_ARGS = 128 };

int initXlat();
int setCurrentLanguage(int language);
int getCurrentLanguage();
const char* langToString(int language);
char langToChar(int language);
int isLangChar(char c);
const char* langToLocalString(int language);
int stringToLang(const char* name);
int getNativeLanguage();
void changeLanguageTo(int language);

// The user's default language id; GetUserDefaultLangID unless a test
// replaces it.
typedef unsigned short (*UserLangIdHook)();
extern UserLangIdHook userLangIdHook;

// Called by setCurrentLanguage with the new language's name, so that the
// configuration selects that language's file: setLanguageConfig unless a
// test replaces it.
typedef void (*LanguageConfigHook)(const char* languageName);
extern LanguageConfigHook xlatLanguageConfigHook;

