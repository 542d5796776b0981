// Native build only: the C runtime's stat names of Windows.
#pragma once
#include_next <sys/stat.h>
#include <unistd.h>
#ifndef _stat
#define _stat stat
#endif
#ifndef _chmod
#define _chmod chmod
#endif
#define _S_IWRITE S_IWUSR
#define _S_IREAD S_IRUSR
#define _S_IFDIR S_IFDIR
