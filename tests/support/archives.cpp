/*
 * Builds an archive by writing it to a scratch file in the working folder, reading the bytes back
 * and removing the file; a failed open or write gives an empty string.
 */
#include "tests/support/archives.h"

#include <stdio.h>
#include "o/kpakFormat.h"

std::string kpakImage(const KpakMembers& members, const char* key)
{
    std::vector<KRAMMember> m;
    for (auto& c : members) m.push_back({c.first.c_str(), c.second.data(), (int)c.second.size()});
    const char* path = "kpak-image.tmp";
    FILE* f = fopen(path, "w+b");
    if (!f) return std::string();
    int ok = kramWriteArchive(f, m.data(), (int)m.size(), key, nullptr);
    fclose(f);
    std::string bytes = ok ? readFile(path) : std::string();
    remove(path);
    return bytes;
}
