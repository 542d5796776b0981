// The user's Programs folder of the start menu and the game's folder in it.
#pragma once
#include <stddef.h>

// The user's Programs folder of the start menu; 0 (programs empty) when it
// cannot be read.
int readProgramsFolder(char* programs, int size);
// Whether a start-menu folder name names a folder inside the Programs
// folder: not empty, not rooted, no drive and no "." or ".." level.
int isPlainStartFolder(const char* group);
// programs\group into folder (size characters); 0 (folder empty) when the
// name is not plain or the path does not fit.
int startFolderPath(const char* programs, const char* group, char* folder, size_t size);
