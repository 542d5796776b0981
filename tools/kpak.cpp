/*
 * Hands the command line and the standard streams to kpakMain.
 */
#include "tools/kpakTool.h"

int main(int argc, char** argv)
{
    return kpakMain(argc, argv, stdout, stderr);
}
