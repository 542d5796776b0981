// .kpak archives: the input is an archive file. Its directory is read and
// checked; every member (plain or enciphered, as the header says) is then
// found by name and by pattern and read through a member view in pieces,
// line by line and after seeks.
#include <stdio.h>
#include <string.h>
#include "fuzz/quiet.h"
#include "o/BaseFile.h"
#include "o/cipherKey.h"
#include "o/regexp.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzQuiet();
    return 0;
}

static void readMember(const char* path, const KRAMFileInfo& info, int enciphered, int ownKey)
{
    BaseFile f;
    if (!f._openSubFile(path, info.offset, info.size)) return;
    if (enciphered) f.setCryptKey(cipherKey);
    else if (ownKey) f.setCryptKey("k");
    char buffer[300];
    int total = f.size();
    for (int i = 0; i < 64 && !f.eof(); i++) f.read(buffer, sizeof buffer);
    f.seek(0, SM_START);
    for (int i = 0; i < 64 && !f.eof(); i++) f.readLine(buffer, 40);
    f.seek(total / 2, SM_START);
    f.read(buffer, 10, total > 3 ? total - 3 : 0);
    f.seek(5, SM_END);
    char c;
    f.read(c);
    f.seek(-7, SM_CURRENT);
    f.tell();
    f.close();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = "fuzz.kpak";
    FILE* out = fopen(path, "wb");
    if (!out) return 0;
    fwrite(data, 1, size, out);
    fclose(out);

    ArchiveInfo info(path);
    if (info.isValid()) {
        int n = info.header.fileCount;
        for (int i = -1; i < n + 1 && i < 40; i++) {
            const char* name = info.getFileName(i);
            KRAMFileInfo member = info.getFileInfo(i);
            if (!name) continue;
            info.findFile(name);
            readMember(path, member, info.isEncrypted(), size & 1);
        }
        RegEx any(".");
        info.findFile(0, &any);
        info.findFile(n, &any);
    }
    ArchiveList list;
    if (list.addFile(path)) {
        KRAMFileInfo member;
        int encrypted = 0;
        list.findFile("a", member, &encrypted);
        const char* first = list.head.next ? list.head.next->getFileName(0) : nullptr;
        if (first) {
            std::string name = first;
            list.findFile(name.c_str(), member, &encrypted);
        }
        ArchiveFind find(&list, "*.*");
        for (int i = 0; i < 40 && find.findNext(); i++) {
        }
    }
    return 0;
}
