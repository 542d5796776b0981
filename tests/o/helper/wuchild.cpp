// A small program that the process tests start:
//   wuchild DIR run|hold [words...]
// It enters its input-idle state (the GUI build reads its message queue
// once), writes DIR\started with its process id, then either waits a moment
// (run) or until DIR\go exists (hold), and finally writes DIR\ended holding
// the words it received, one per line.
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <string>

static void writeFile(const std::string& path, const std::string& text)
{
    // Written under another name and renamed, so a reader never sees half.
    std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
#ifndef WUCHILD_CONSOLE
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
#endif
    std::string dir = argv[1];
    writeFile(dir + "\\started", std::to_string(GetCurrentProcessId()));
    if (strcmp(argv[2], "hold") == 0) {
        // Bounded, so that a failing test cannot leave it behind for long.
        for (int i = 0; i < 3000 && GetFileAttributesA((dir + "\\go").c_str()) == INVALID_FILE_ATTRIBUTES; i++)
            Sleep(20);
    } else {
        Sleep(300);
    }
    std::string words;
    for (int i = 3; i < argc; i++) words += std::string(argv[i]) + "\n";
    writeFile(dir + "\\ended", words);
    return 0;
}
