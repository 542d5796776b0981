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
    std::string bytes = ok ? readBytes(path) : std::string();
    remove(path);
    return bytes;
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string readBytes(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}
