// The installation record as text: what an installation created and wrote
// below its destination, formatted and read back (the format is described
// in the README). Portable: the record is outside input once it lies on
// the disk, and its reader is fuzzed natively.
#pragma once
#include <stddef.h>
#include <string>
#include <vector>

// The record's file at the top of the installed tree.
extern const char installRecordName[];
// A record is a small text; anything larger is not one of ours.
enum { MAX_RECORD_BYTES = 1 << 20 };

struct InstallRecord {
    // Setup made the destination folder: it is the game's own and goes
    // whole, with whatever the game wrote into it. A folder that existed
    // before keeps everything but what the record names.
    int destCreated = 0;
    // Folders above the destination that setup made along with it, as full
    // paths, outermost first; removed only while empty.
    std::vector<std::string> createdAbove;
    // Below the destination, relative, in the order they were made.
    std::vector<std::string> folders;
    std::vector<std::string> files;
    // Font files installed into the fonts folder (kept on removal).
    std::vector<std::string> fonts;
    unsigned long long bytes = 0;  // size of the files, when written

    void clear();
    void addFolder(const std::string& relative);
    void addFile(const std::string& relative);
    void addFont(const std::string& file);
};

// The record as text (the format is described in the README), and back.
// parseInstallRecord accepts only a record of this format whose paths stay
// below the destination (no drive, root, "." or ".." level); 0 otherwise.
std::string formatInstallRecord(const InstallRecord& record);
int parseInstallRecord(const char* text, size_t length, InstallRecord& record);
// Whether a path from outside (a record, the registry) names something
// below a folder: not empty, no drive, no root, no "." or ".." level.
int isRelativeBelow(const char* path);

