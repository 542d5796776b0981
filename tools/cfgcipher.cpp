// cfgcipher: enciphers and deciphers saved configuration files (the
// options file that the installation writes), for packagers who prepare or
// inspect such files. An enciphered file is the header followed by the
// configuration text, all XORed with the repeating cipher key; the program
// reads it back by its zero bytes at offsets 0 and 2.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include "o/ConfigInterface.h"
#include "o/cipherKey.h"
#include "o/kpakFormat.h"

static const char usage[] =
    "Usage: cfgcipher encipher PLAIN ENCIPHERED\n"
    "       cfgcipher decipher ENCIPHERED PLAIN\n"
    "       cfgcipher --help\n"
    "\n"
    "encipher  writes PLAIN (a configuration text) as a saved configuration\n"
    "          file: the header in front (unless the text already starts with\n"
    "          it), then everything enciphered with the cipher key.\n"
    "decipher  writes the text of a saved configuration file, without its\n"
    "          header.\n"
    "The input is read whole before the output is written, so both may name\n"
    "the same file. Exit status: 0 done, 1 unreadable or malformed input or\n"
    "an output that cannot be written, 2 bad arguments.\n";

// Longest input accepted: configuration files are a few kilobytes.
static const long maxInput = 16L * 1024 * 1024;

// Returns the exit status 1, so a command can report a fault and leave in one statement.
static int fail(const std::string& message)
{
    fprintf(stderr, "cfgcipher: %s\n", message.c_str());
    return 1;
}

// On false, error is set and out may hold part of the file, so callers must not use it.
static bool readAll(const char* path, std::string& out, std::string& error)
{
    FILE* f = fopen(path, "rb");
    if (!f) {
        error = std::string("cannot open '") + path + "': " + strerror(errno);
        return false;
    }
    char buffer[4096];
    size_t n;
    out.clear();
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        out.append(buffer, n);
        // Tested after each block, so reading stops within one buffer of the limit. A file of
        // exactly 16777216 bytes passes; one byte more is refused.
        if ((long)out.size() > maxInput) {
            fclose(f);
            error = std::string("'") + path + "' is larger than 16 MB: not a configuration file";
            return false;
        }
    }
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
    // and it must be asked before fclose.
    bool bad = ferror(f) != 0;
    fclose(f);
    if (bad) {
        error = std::string("cannot read '") + path + "'";
        return false;
    }
    return true;
}

static bool writeAll(const char* path, const std::string& data, std::string& error)
{
    FILE* f = fopen(path, "wb");
    if (!f) {
        error = std::string("cannot create '") + path + "': " + strerror(errno);
        return false;
    }
    bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first so that it runs even after a short write. Buffered bytes may reach the
    // disk only here, so its result counts too.
    ok = (fclose(f) == 0) && ok;
    if (!ok) error = std::string("cannot write '") + path + "'";
    return ok;
}

// XOR gives zero just where a text byte equals its key byte, which a text without zero bytes shows
// at these offsets only by such a match. The size test keeps s[2] within the data.
static bool looksEnciphered(const std::string& s)
{
    return s.size() >= 3 && s[0] == 0 && s[2] == 0;
}

static bool startsWithHeader(const std::string& s)
{
    return s.compare(0, MAGIC_HEADER_LENGTH, magicHeader) == 0;
}

static int encipher(const char* in, const char* out)
{
    std::string text, error;
    if (!readAll(in, text, error)) return fail(error);
    // Such input would also fail the zero-byte test below; asking first gives the message that
    // names the real cause.
    if (looksEnciphered(text))
        return fail(std::string("'") + in + "' is already enciphered (bytes 0 and 2 are zero)");
    size_t nul = text.find('\0');
    if (nul != std::string::npos)
        return fail(std::string("'") + in + "' holds a zero byte at offset " + std::to_string(nul)
                    + ": not a configuration text (the reader would cut it there)");
    // The header goes in before the XOR, so it is enciphered along with the text. Empty input
    // becomes a file of the header alone.
    if (!startsWithHeader(text)) text.insert(0, magicHeader);
    kramXor(&text[0], text.size(), 0, cipherKey, cipherKeyLength);
    if (!writeAll(out, text, error)) return fail(error);
    return 0;
}

static int decipher(const char* in, const char* out)
{
    std::string data, error;
    if (!readAll(in, data, error)) return fail(error);
    if (!looksEnciphered(data))
        return fail(std::string("'") + in + "' is not an enciphered configuration file"
                    " (bytes 0 and 2 are not zero)");
    // XOR undoes itself, so this is the same call as in encipher, with the same arguments.
    kramXor(&data[0], data.size(), 0, cipherKey, cipherKeyLength);
    // Two zero bytes are a weak sign; finding the whole header confirms that the key fits.
    if (!startsWithHeader(data))
        return fail(std::string("'") + in + "' does not decipher to a saved configuration file"
                    " (no header; another key?)");
    data.erase(0, MAGIC_HEADER_LENGTH);
    // encipher refuses texts with zero bytes, so one found here did not come from it.
    if (data.find('\0') != std::string::npos)
        return fail(std::string("'") + in + "' deciphers to text holding zero bytes: damaged file");
    // The output is opened only after every check has passed, so refused input leaves an existing
    // output file as it was.
    if (!writeAll(out, data, error)) return fail(error);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(usage, stdout);
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "encipher") == 0) return encipher(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "decipher") == 0) return decipher(argv[2], argv[3]);
    // Comes first because argv[1] is no string when no argument was given. The last branch is left
    // for a known command with a wrong count, such as "encipher a.cfg".
    if (argc < 2)
        fprintf(stderr, "cfgcipher: no command given\n");
    else if (strcmp(argv[1], "encipher") != 0 && strcmp(argv[1], "decipher") != 0)
        fprintf(stderr, "cfgcipher: unknown command '%s'\n", argv[1]);
    else
        fprintf(stderr, "cfgcipher: %s takes an input and an output file\n", argv[1]);
    fputs(usage, stderr);
    return 2;
}
