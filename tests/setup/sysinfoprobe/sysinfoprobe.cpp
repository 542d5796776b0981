// Helper of the system information tests: writes the page's text, built
// from the real system queries, into the file named by its argument. The
// tests start it under different reported Windows versions.
#include <stdio.h>
#include "setup/sysinfo.h"

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    static char text[SYSINFO_TEXT_SIZE];
    buildSysInfoText(text, sizeof text);
    FILE* f = fopen(argv[1], "wb");
    if (!f) return 1;
    fputs(text, f);
    fclose(f);
    return 0;
}
