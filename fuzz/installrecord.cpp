// The installation record that removal reads from the installed tree: a
// text that is accepted must name only paths below the destination (or,
// for the folders made above it, plain full paths), and must read back the
// same after it is written again.
#include <string.h>
#include "fuzz/quiet.h"
#include "setup/InstallRecordText.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallRecord record;
    if (!parseInstallRecord((const char*)data, size, record)) {
        if (!record.files.empty() || !record.folders.empty()) __builtin_trap();
        return 0;
    }
    for (const std::string& s : record.files)
        if (!isRelativeBelow(s.c_str())) __builtin_trap();
    for (const std::string& s : record.folders)
        if (!isRelativeBelow(s.c_str())) __builtin_trap();
    std::string text = formatInstallRecord(record);
    InstallRecord again;
    if (!parseInstallRecord(text.data(), text.size(), again)) __builtin_trap();
    if (again.files != record.files || again.folders != record.folders || again.fonts != record.fonts ||
        again.createdAbove != record.createdAbove || again.destCreated != record.destCreated ||
        again.bytes != record.bytes)
        __builtin_trap();
    return 0;
}
