// Native build only: the C runtime's low-level file functions under their
// Windows names.
#pragma once
#include <sys/types.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#define _unlink unlink
#define _access access
#define _getcwd getcwd
#define _chdir chdir



