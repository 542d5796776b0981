/*
 * Turns an InstallRecord into "Key=value" lines and reads such text back, giving up on the whole
 * text at the first line that does not fit. Both directions share the signature line, which must
 * come before everything but blank lines and ";" lines. Paths are checked while reading, not while
 * formatting, so a record holding a bad path is written but does not read back. Folders, files and
 * fonts pass through the add methods, which drop repeated names.
 */
#include "setup/InstallRecordText.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#define sameText _stricmp
#else
#include <strings.h>
#define sameText strcasecmp
#endif

const char installRecordName[] = "install.rec";

static const char recordSignature[] = "AerovaleInstallRecord=1";
// Lines are paths: one longer than any path is not a record's.
enum { RECORD_PATH = 260 };

// ---- The record ----------------------------------------------------------------

static int listed(const std::vector<std::string>& list, const std::string& name)
{
    // Zero from sameText means equal, so "Data\A.dat" and "data\a.dat" count as one entry; the
    // spelling added first stays.
    for (const std::string& s : list)
        if (!sameText(s.c_str(), name.c_str())) return 1;
    return 0;
}

void InstallRecord::clear()
{
    destCreated = 0;
    createdAbove.clear();
    folders.clear();
    files.clear();
    fonts.clear();
    bytes = 0;
}

void InstallRecord::addFolder(const std::string& relative)
{
    if (!listed(folders, relative)) folders.push_back(relative);
}

void InstallRecord::addFile(const std::string& relative)
{
    if (!listed(files, relative)) files.push_back(relative);
}

void InstallRecord::addFont(const std::string& file)
{
    if (!listed(fonts, file)) fonts.push_back(file);
}

int isRelativeBelow(const char* path)
{
    // A colon is refused anywhere, not just after a drive letter.
    if (!path || !path[0] || path[0] == '\\' || path[0] == '/' || strchr(path, ':')) return 0;
    const char* level = path;
    while (*level) {
        size_t n = strcspn(level, "\\/");
        size_t dots = 0;
        while (dots < n && level[dots] == '.') dots++;
        // ".cfg" passes (dots 1, n 4); "..." is refused like "..", being dots throughout.
        if (n == 0 || dots == n) return 0;  // an empty level, "." or ".."
        level += n;
        // One trailing separator is stepped over, so "data\" passes; a second one makes an empty
        // level and is refused.
        if (*level) level++;
    }
    return 1;
}

// A full path ("C:\x" or "\\server\share\x") without "." or ".." levels.
static int isPlainFullPath(const char* path)
{
    const char* rest;
    if (isalpha((unsigned char)path[0]) && path[1] == ':' && path[2] == '\\')
        rest = path + 3;
    else if (path[0] == '\\' && path[1] == '\\' && path[2] && path[2] != '\\')
        rest = path + 2;
    else
        return 0;
    // The rest must not be empty, so a bare "C:\" is refused.
    return isRelativeBelow(rest);
}

std::string formatInstallRecord(const InstallRecord& record)
{
    // The reader skips this line for its ";", so it may stand before the signature.
    std::string text = "; What setup installed in this folder; its removal reads it.\r\n";
    text += recordSignature;
    text += "\r\n";
    text += record.destCreated ? "DestinationCreated=1\r\n" : "DestinationCreated=0\r\n";
    for (const std::string& s : record.createdAbove) text += "CreatedAbove=" + s + "\r\n";
    for (const std::string& s : record.folders) text += "Folder=" + s + "\r\n";
    for (const std::string& s : record.files) text += "File=" + s + "\r\n";
    for (const std::string& s : record.fonts) text += "Font=" + s + "\r\n";
    char bytes[48];
    snprintf(bytes, sizeof bytes, "Bytes=%llu\r\n", record.bytes);
    text += bytes;
    return text;
}

static int parseRecordLines(const char* text, size_t length, InstallRecord& record)
{
    record.clear();
    if (!text || length > MAX_RECORD_BYTES) return 0;
    int signed_ = 0;
    size_t pos = 0;
    while (pos < length) {
        size_t end = pos;
        while (end < length && text[end] != '\n') end++;
        std::string line(text + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        // A NUL inside would end the c_str() that the path checks see, while the stored string
        // kept what follows it.
        if (line.find('\0') != std::string::npos || line.size() >= RECORD_PATH + 16) return 0;
        if (!signed_) {
            if (line != recordSignature) return 0;
            signed_ = 1;
            continue;
        }
        // Split at the first "=", so "File=a=b.txt" keeps the name "a=b.txt".
        size_t eq = line.find('=');
        if (eq == std::string::npos) return 0;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (value.size() >= RECORD_PATH) return 0;
        if (key == "DestinationCreated") {
            if (value != "0" && value != "1") return 0;
            record.destCreated = value == "1";
        } else if (key == "CreatedAbove") {
            if (!isPlainFullPath(value.c_str())) return 0;
            record.createdAbove.push_back(value);
        } else if (key == "Folder") {
            if (!isRelativeBelow(value.c_str())) return 0;
            record.addFolder(value);
        } else if (key == "File") {
            if (!isRelativeBelow(value.c_str())) return 0;
            record.addFile(value);
        } else if (key == "Font") {
            if (value.empty() || value.find_first_of("\\/:") != std::string::npos || value[0] == '.') return 0;
            record.addFont(value);
        } else if (key == "Bytes") {
            // At most 19 digits: 9999999999999999999 still fits 64 bits, so strtoull cannot
            // overflow.
            if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != std::string::npos)
                return 0;
            record.bytes = strtoull(value.c_str(), nullptr, 10);
        } else {
            return 0;
        }
    }
    // Still 0 when the text held nothing but blank and ";" lines.
    return signed_;
}

int parseInstallRecord(const char* text, size_t length, InstallRecord& record)
{
    // A text that is not a record leaves nothing half read.
    if (parseRecordLines(text, length, record)) return 1;
    // Lines ahead of the refused one have already been stored in the record.
    record.clear();
    return 0;
}

