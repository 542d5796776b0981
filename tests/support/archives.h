// Files and .kpak archives made by tests (with the archive writer that the
// packagers' tool uses).
#pragma once
#include <string>
#include <utility>
#include <vector>
#include "tests/support/files.h"

// Member name and content, in table order.
typedef std::vector<std::pair<std::string, std::string>> KpakMembers;

// The bytes of an archive holding the members; enciphered with a key.
std::string kpakImage(const KpakMembers& members, const char* key = nullptr);
