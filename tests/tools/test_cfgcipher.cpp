/*
 * Runs the cfgcipher tool on small files written to the working folder and checks its exit status,
 * messages and output files. The expected enciphered bytes are computed here with kramXor and the
 * program's own key, so the tool is held to the program's format as well as to its own round trip.
 * On Windows the program's configuration reader and writer also exchange files with the tool.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include "o/ConfigInterface.h"
#include "o/cipherKey.h"
#include "o/kpakFormat.h"
#include "tests/support/files.h"
#include "tests/support/toolrun.h"
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <sys/wait.h>
#endif

// The tool lies in the working folder of this program (the build copies it
// there); it runs with its output redirected into files.
namespace {

#ifdef _WIN32
const char tool[] = "cfgcipher.exe";
#else
const char tool[] = "./cfgcipher";
#endif

// Runs the tool with the blank-separated arguments.
ToolRun run(const std::string& args)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < args.size()) {
        size_t next = args.find(' ', at);
        if (next == std::string::npos) next = args.size();
        // Runs of blanks give no empty words, and an empty string gives no arguments at all, which
        // the "no command given" case relies on.
        if (next > at) words.push_back(args.substr(at, next - at));
        at = next + 1;
    }
    return runTool(tool, words);
}

// Works on its own copy of the text, so the caller's string stays plain.
std::string enciphered(std::string s)
{
    kramXor(&s[0], s.size(), 0, cipherKey, cipherKeyLength);
    return s;
}

const std::string header(magicHeader);

}  // namespace

TEST(CfgCipher, ArgumentsAndMalformedInput)
{
    writeFile("plain.cfg", "A = 1\r\nB = \"two\"\r\n");
    // The explicit length keeps the text from ending at its zero byte. "A = 1\r\n" takes offsets 0
    // to 6, so the zero is at offset 7, as the expected message says.
    writeFile("withnul.cfg", std::string("A = 1\r\n\0B = 2\r\n", 15));
    // Zero bytes at offsets 0 and 2 are what an enciphered file starts with, as the next test
    // checks. This input therefore gets a different refusal from plain.cfg.
    writeFile("zeros.cfg", std::string("\0x\0yz", 5));
    // The header is intact here and the zero byte lies in the text after it, so deciphering gets
    // further before the file is refused.
    writeFile("damaged.cfg", enciphered(header + std::string("A\0B", 3)));
    writeFile("scrambled.cfg", enciphered(header + "A = 1\r\n"));

    struct Case { const char* args; int status; const char* message; } cases[] = {
        {"--help", 0, nullptr},
        {"", 2, "no command given"},
        {"frobnicate a b", 2, "unknown command 'frobnicate'"},
        {"encipher plain.cfg", 2, "encipher takes an input and an output file"},
        {"decipher a b c", 2, "decipher takes an input and an output file"},
        {"encipher missing.cfg out.cfg", 1, "cannot open 'missing.cfg'"},
        {"encipher scrambled.cfg out.cfg", 1, "already enciphered"},
        {"encipher withnul.cfg out.cfg", 1, "zero byte at offset 7"},
        {"decipher plain.cfg out.cfg", 1, "not an enciphered configuration file"},
        {"decipher zeros.cfg out.cfg", 1, "does not decipher to a saved configuration file"},
        {"decipher damaged.cfg out.cfg", 1, "damaged file"},
        {"decipher scrambled.cfg nodir/out.cfg", 1, "cannot create 'nodir/out.cfg'"},
    };
    for (auto& t : cases) {
        // An out.cfg left by an earlier run would defeat the check below that a refused input
        // writes no output.
        remove("out.cfg");
        ToolRun r = run(t.args);
        EXPECT_EQ(r.status, t.status) << t.args;
        // A null message marks the help case, whose usage text goes to standard output; refusals
        // are looked for on standard error.
        if (t.message) {
            EXPECT_NE(r.err.find(t.message), std::string::npos) << t.args << ": " << r.err;
            // Bad arguments show the usage; bad input writes no output.
            if (t.status == 2) {
                EXPECT_NE(r.err.find("Usage: cfgcipher"), std::string::npos) << t.args;
            } else {
                EXPECT_EQ(readFile("out.cfg"), "<missing>") << t.args;
            }
        } else {
            EXPECT_NE(r.out.find("Usage: cfgcipher"), std::string::npos);
        }
    }
}

TEST(CfgCipher, EncipherAndDecipherTheSavedFormat)
{
    const std::string text = "A = 1\r\nB = \"two\"\r\n";
    writeFile("plain.cfg", text);
    ASSERT_EQ(run("encipher plain.cfg scrambled.cfg").status, 0);
    std::string scrambled = readFile("scrambled.cfg");
    // The cipher adds no bytes: the 18 bytes of text grow only by the header.
    ASSERT_EQ(scrambled.size(), header.size() + text.size());
    EXPECT_EQ(scrambled[0], 0);
    EXPECT_EQ(scrambled[2], 0);
    EXPECT_EQ(scrambled, enciphered(header + text));

    ASSERT_EQ(run("decipher scrambled.cfg back.cfg").status, 0);
    EXPECT_EQ(readFile("back.cfg"), text);

    // A text that already starts with the header (a deciphered file read
    // back by the program) gets no second one; in place works too.
    writeFile("headed.cfg", header + text);
    ASSERT_EQ(run("encipher headed.cfg headed.cfg").status, 0);
    EXPECT_EQ(readFile("headed.cfg"), enciphered(header + text));

    writeFile("empty.cfg", "");
    ASSERT_EQ(run("encipher empty.cfg empty.out").status, 0);
    // An empty text still gets the header, so the result can be recognised and deciphered back to
    // nothing.
    EXPECT_EQ(readFile("empty.out"), enciphered(header));
    ASSERT_EQ(run("decipher empty.out empty.back").status, 0);
    EXPECT_EQ(readFile("empty.back"), "");
}

#ifdef _WIN32
// The program's own reader and writer agree with the tool.
TEST(CfgCipher, AgreesWithTheProgram)
{
    writeFile("options.cfg", "OPT = 1\r\nNEXT = 2\r\n");
    ASSERT_EQ(run("encipher options.cfg tool.cfg").status, 0);
    {
        Configuration read;
        read.addFile("tool.cfg");
        ASSERT_TRUE(read.isValid());
        // The reader keeps the header in its text, while the tool's decipher command drops it.
        EXPECT_EQ(std::string(read.text), header + "OPT = 1\r\nNEXT = 2\r\n");
    }

    // The program loads options.cfg as plain text but saves it enciphered under the same name, so
    // the file can be given to decipher afterwards.
    loadConfiguration(nullptr, "", "@", "options.cfg", (const char*)nullptr);
    theConfiguration.setKeyword("RUNTIME", "yes");
    saveConfiguration("options.cfg");
    ASSERT_EQ(run("decipher options.cfg program.txt").status, 0);
    // The loaded lines come back unchanged and in order, and the new keyword follows them with its
    // value in quotes.
    EXPECT_EQ(readFile("program.txt"), "OPT = 1\r\nNEXT = 2\r\nRUNTIME = \"yes\"\r\n");
    configClear();
}
#endif
