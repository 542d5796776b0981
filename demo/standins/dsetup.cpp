// Stand-in for the DirectX setup library of the demo CD. DirectXSetupA
// installs nothing; it returns the result that a test chooses:
// - the environment variable AV_DSETUP_RESULT, when set, else
// - the number in the file dsetup.result next to this library, else 0.
// When AV_DSETUP_LOG names a file, every call appends one line to it:
// "DirectXSetupA <directory> <flags in hex> <1 with an owner window, else 0>".
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HMODULE self;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    return TRUE;
}

static int chosenResult()
{
    char value[64];
    DWORD n = GetEnvironmentVariableA("AV_DSETUP_RESULT", value, sizeof value);
    if (n > 0 && n < sizeof value) return atoi(value);
    char path[MAX_PATH + 16] = "";
    GetModuleFileNameA(self, path, MAX_PATH);
    char* slash = strrchr(path, '\\');
    if (!slash) return 0;
    strcpy(slash + 1, "dsetup.result");
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    int result = 0;
    if (fscanf(f, "%d", &result) != 1) result = 0;
    fclose(f);
    return result;
}

extern "C" __declspec(dllexport) int WINAPI DirectXSetupA(HWND owner, LPSTR directory, DWORD flags)
{
    char log[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("AV_DSETUP_LOG", log, sizeof log);
    if (n > 0 && n < sizeof log) {
        FILE* f = fopen(log, "ab");
        if (f) {
            fprintf(f, "DirectXSetupA %s %lx %d\n", directory ? directory : "(null)", (unsigned long)flags,
                    owner ? 1 : 0);
            fclose(f);
        }
    }
    return chosenResult();
}
