// Files and .kpak archives made by tests (with the archive writer that the
// packagers' tool uses).
#pragma once
#include <string>
#include <utility>
#include <vector>

// Member name and content, in table order.
typedef std::vector<std::pair<std::string, std::string>> KpakMembers;

// The bytes of an archive holding the members; enciphered with a key.
std::string kpakImage(const KpakMembers& members, const char* key = nullptr);
void writeBytes(const std::string& path, const std::string& bytes);
// The file's bytes, or "<missing>" when it cannot be read.
std::string readBytes(const std::string& path);
