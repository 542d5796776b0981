// Paths of the build tree as Wine programs see them (the build tree is a
// drive of its own; the source tree is not reachable).
#pragma once
#include <string>

// The build tree's root, with a trailing backslash, found by walking up from
// the test program's own folder to the folder that holds CMakeCache.txt.
std::string buildRoot();

// buildRoot() followed by a path relative to it ("setup\\avenglishres.dll").
std::string buildPath(const std::string& relative);

// The folder the test program was started in (its working folder), as it
// was at the first call.
std::string workingFolder();
