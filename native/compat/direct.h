/*
 * Maps the one-argument _mkdir onto POSIX mkdir, with mode 0777 before the umask.
 */
#pragma once
#include <io.h>
#define _mkdir(p) mkdir((p), 0777)
