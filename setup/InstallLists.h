// The numbered keyword lists of the installation (copies, directories,
// shortcuts, fonts) read the way the engine reads them, and their entries
// taken apart. Portable: the engine and the packagers' CD check share it, so
// that the check sees exactly the entries that an installation works
// through.
#pragma once

enum {
    MAX_LIST_ENTRIES = 1024,   // indexes 0 to 1023 of a list
    MAX_FONT_ENTRIES = 8,      // InstallFont0 to InstallFont7
    LIST_VALUE_SIZE = 512,     // the value buffer of a list
    LIST_KEY_SIZE = 80,
};

// Why a list ended.
enum ListEnd {
    LIST_RUNNING = 0,   // not ended yet
    LIST_MISSING,       // the next index has no value
    LIST_REPEATED,      // the next value equals what the buffer holds
    LIST_FULL,          // all indexes read
};

// One numbered list, entry by entry. The format holds the index as "%d"
// ("CopyFile%d"), or is a list name that the index follows ("Shortcut").
// One value buffer serves the whole list: an entry equal to what the
// buffer holds (after an entry with commas, the text before its first
// comma, as parsing cuts the buffer there) reads as no value and ends the
// list.
class ListReader {
public:
    ListReader(const char* format, int isName, int maxEntries = MAX_LIST_ENTRIES);
    // 1 with the next entry in `value` (the caller may cut it up); 0 once
    // the list has ended (`end` says why).
    int next();

    char value[LIST_VALUE_SIZE];
    char key[LIST_KEY_SIZE];  // the keyword of the entry just read, or of the one that ended the list
    int index;                // that entry's index
    ListEnd end;

private:
    const char* format;
    int isName;
    int maxEntries;
};

// Formats the keyword of entry `index` of a list as ListReader does.
void listKeyword(char* key, int size, const char* format, int isName, int index);

// Cuts text at its first comma and returns what follows; null (text
// unchanged) when there is no comma.
char* splitListField(char* text);

// A copy entry: "file", "pattern" (with '*' or '?', possibly below a
// directory such as d\*.cfg) or "source,target".
enum CopyKind { COPY_PLAIN, COPY_RENAMED, COPY_PATTERN };
struct CopyEntry {
    CopyKind kind;
    char* source;   // the file or pattern below the source directory
    char* target;   // below the target directory (the source itself unless renamed)
    // For a pattern: its directory part without a drive, ending in a
    // backslash, or empty; matches keep it below both directories.
    char dirPart[256];
};
// Takes a copy entry apart; value is cut at its first comma.
void splitCopyEntry(char* value, CopyEntry& entry);

// A shortcut entry: target,args,linkName,description,workDir. Returns the
// number of fields found (5 for a complete entry); missing fields are null.
struct ShortcutEntry {
    char* target;
    char* args;
    char* linkName;
    char* description;
    char* workDir;
};
int splitShortcutEntry(char* value, ShortcutEntry& entry);

// 1 when a name of an installation list would leave the folder it is joined
// to: a drive ("C:\x", "C:x"), a root or network path (a leading
// separator), or a part made of two or more dots (with blanks: Windows reads
// "..", "..." and ".. " as the parent). Such an entry could make setup
// write outside the game folder; the engine refuses it and cdcheck reports
// it.
int listNameLeavesFolder(const char* name);

// Reads the lists that an installation creates and copies by (MakeDir%d,
// CopyFile%d and, when maximal, CopyFileMax%d; for a demo that stays in
// place DemoCopyFile%d) with the engine's list rules: 1 with the keyword and
// value of the first entry whose directory, source or target leaves its
// folder, 0 when every entry stays inside.
int findListEntryLeavingFolder(int maximal, int inPlace, char* key, int keySize, char* value, int valueSize);
