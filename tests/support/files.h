// Whole files and folders made and checked by tests, with plain C file calls
// (the same on Windows and in the native build).
#pragma once
#include <string>
#include <vector>

// The file's bytes, or "<missing>" when it cannot be read.
std::string readFile(const std::string& path);
// Writes the bytes as the whole file. A file that cannot be created fails
// the running test; the result says whether it was written.
bool writeFile(const std::string& path, const std::string& bytes);
// Whether a file or folder of that name exists.
bool exists(const std::string& path);
// Creates one folder (its parent must exist); removes one empty folder.
void makeDir(const std::string& path);
void removeDir(const std::string& path);
// The lines of a text, without their LF or CR LF line ends.
std::vector<std::string> linesOf(const std::string& text);
