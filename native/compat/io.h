// Native build only: the C runtime's low-level file functions under their
// Windows names.
#pragma once
#include <sys/types.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#define _unlink unlink
#define _access access
// The working directory as a Windows path on drive Z:, the drive that
// stands for the root of the file system ("Z:\home\x").
char* _getcwd(char* buffer, int size);
#define _chdir chdir



