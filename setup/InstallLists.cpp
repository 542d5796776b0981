/*
 * Reads numbered configuration entries one at a time and takes them apart where they lie. A
 * ListReader fills its value buffer, and the split functions cut that text at commas and hand out
 * pointers into it, so the fields last only until the next read. The final search runs both over
 * the directory and copy lists and tests each name for leaving its folder.
 */
#include "setup/InstallLists.h"

#include <stdio.h>
#include <string.h>

#include "o/ConfigInterface.h"
#include "o/staticString.h"

void listKeyword(char* key, int size, const char* format, int isName, int index)
{
    if (isName)
        snprintf(key, (size_t)size, "%s%d", format, index);
    else
        snprintf(key, (size_t)size, format, index);
}

ListReader::ListReader(const char* format, int isName, int maxEntries)
    : index(-1), end(LIST_RUNNING), format(format), isName(isName), maxEntries(maxEntries)
{
    value[0] = 0;
    key[0] = 0;
}

int ListReader::next()
{
    if (end != LIST_RUNNING) return 0;
    // Tested before the index moves, so a full list keeps the key and index of its last entry.
    if (index + 1 >= maxEntries) {
        end = LIST_FULL;
        return 0;
    }
    index++;
    listKeyword(key, sizeof key, format, isName, index);
    if (configString(key, value)) return 1;
    // No change of the buffer: either no value, or the value it holds.
    char probe[LIST_VALUE_SIZE];
    // The second lookup goes into its own buffer, so value stays as it was while the two reasons
    // for ending are told apart.
    probe[0] = 0;
    end = theConfiguration.getKeyword(key, probe, sizeof probe) ? LIST_REPEATED : LIST_MISSING;
    return 0;
}

char* splitListField(char* text)
{
    char* comma = text ? strchr(text, ',') : nullptr;
    if (!comma) return nullptr;
    *comma = 0;
    return comma + 1;
}

void splitCopyEntry(char* value, CopyEntry& entry)
{
    entry.dirPart[0] = 0;
    entry.source = value;
    char* target = splitListField(value);
    if (target) {
        entry.kind = COPY_RENAMED;
        entry.target = target;
        return;
    }
    entry.target = value;
    // Wildcards count only in an entry without a comma; "*.a,b" has already returned as a renamed
    // copy.
    if (!strpbrk(value, "*?")) {
        entry.kind = COPY_PLAIN;
        return;
    }
    entry.kind = COPY_PATTERN;
    const char* start = value;
    // For "d:\x\*.cfg" the drive is skipped and dirPart becomes "\x\"; "*.cfg" has no backslash
    // and leaves it empty.
    if (start[0] && start[1] == ':') start += 2;
    copyCut(entry.dirPart, start, sizeof entry.dirPart);
    char* slash = strrchr(entry.dirPart, '\\');
    if (slash)
        slash[1] = 0;
    else
        entry.dirPart[0] = 0;
}

int splitShortcutEntry(char* value, ShortcutEntry& entry)
{
    entry.target = value;
    // A missing field passes null down the chain, which splitListField accepts. Commas after the
    // fourth stay in workDir.
    entry.args = splitListField(entry.target);
    entry.linkName = splitListField(entry.args);
    entry.description = splitListField(entry.linkName);
    entry.workDir = splitListField(entry.description);
    return entry.workDir ? 5 : entry.description ? 4 : entry.linkName ? 3 : entry.args ? 2 : 1;
}

int listNameLeavesFolder(const char* name)
{
    if (!name) return 0;
    if (name[0] && name[1] == ':') return 1;
    if (name[0] == '\\' || name[0] == '/') return 1;
    for (const char* part = name; *part;) {
        const char* end = part;
        while (*end && *end != '\\' && *end != '/') end++;
        int dots = 0, other = 0;
        for (const char* c = part; c < end; c++) {
            if (*c == '.') dots++;
            else if (*c != ' ') other = 1;
        }
        // ".. " has two dots and nothing but a blank, so it is refused; "." and "a..b" pass.
        if (dots >= 2 && !other) return 1;
        part = *end ? end + 1 : end;
    }
    return 0;
}

int findListEntryLeavingFolder(int maximal, int inPlace, char* key, int keySize, char* value, int valueSize)
{
    const char* lists[] = {inPlace ? nullptr : "MakeDir%d", inPlace ? "DemoCopyFile%d" : "CopyFile%d",
                           maximal && !inPlace ? "CopyFileMax%d" : nullptr};
    for (const char* name : lists) {
        if (!name) continue;
        ListReader list(name, 0);
        while (list.next()) {
            char entry[LIST_VALUE_SIZE];
            // Saved before splitCopyEntry cuts the buffer, so the caller gets "a,..\b" whole.
            copyCut(entry, list.value, sizeof entry);
            int leaves;
            // Only the MakeDir format starts with M; its entries are tested uncut, commas
            // included.
            if (name[0] == 'M') {
                leaves = listNameLeavesFolder(list.value);
            } else {
                CopyEntry copy;
                splitCopyEntry(list.value, copy);
                leaves = listNameLeavesFolder(copy.source) || listNameLeavesFolder(copy.target);
            }
            if (leaves) {
                copyCut(key, list.key, (size_t)keySize);
                copyCut(value, entry, (size_t)valueSize);
                return 1;
            }
        }
    }
    return 0;
}
