// cdcheck over fixture CDs: each is the laid-out demo CD with one small
// change, and cdcheck must name the fault with its file (and line).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "o/FileSpec.h"
#include "o/kpakFormat.h"
#include "tests/support/files.h"
#include "tests/support/toolrun.h"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#include "tests/support/paths.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#endif

namespace {

#ifdef _WIN32
const char tool[] = "cdcheck.exe";
std::string demoCD() { return buildPath("demo-cd"); }
#else
// The native build starts tools through the shell, which would search PATH for a name without a
// slash.
const char tool[] = "./cdcheck";
std::string demoCD() { return AV_DEMO_CD; }
#endif

ToolRun run(const std::vector<std::string>& args)
{
    return runTool(tool, args);
}

bool isDirectory(const std::string& path)
{
#ifdef _WIN32
    DWORD a = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a path that does not
    // exist would count as a directory.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

// Copies a folder with everything below it. Files already in `to` are overwritten, but those with
// no counterpart in `from` stay there.
void copyTree(const std::string& from, const std::string& to)
{
    if (!exists(to)) makeDir(to);
    // The names are gathered first, and the search object is gone before the copying starts, so
    // nested calls do not each keep a search open.
    std::vector<std::string> names;
    {
        FileSpec entry(makeFileSpec(FS_DIR, from.c_str(), FS_FILE, "*", 0));
        while (entry.isFound()) {
            names.push_back(entry.getFile(1));
            entry.findNext();
        }
    }
    for (const std::string& name : names) {
        // Following "." would copy the folder into itself without end, and ".." would climb out of
        // it.
        if (name == "." || name == "..") continue;
        std::string src = from + "\\" + name, dst = to + "\\" + name;
        if (isDirectory(src))
            copyTree(src, dst);
        else
            writeFile(dst, readFile(src));
    }
}

// Replaces the first occurrence of `what` in a file; the test fails when
// the file does not hold it.
void replaceIn(const std::string& path, const std::string& what, const std::string& with)
{
    std::string text = readFile(path);
    size_t at = text.find(what);
    // A failed ASSERT_NE leaves only this function: the file stays as it was, and the calling test
    // goes on to run cdcheck on it.
    ASSERT_NE(at, std::string::npos) << what << " not in " << path;
    writeFile(path, text.substr(0, at) + with + text.substr(at + what.size()));
}

// Counts newline characters, so a last line without one is not counted. A setup.cfg must end in a
// newline for appended text to start a line of its own.
int lineCount(const std::string& path)
{
    std::string text = readFile(path);
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Appends lines to the fixture's setup.cfg; the first of them is line
// lineCount + 1.
void appendConfig(const std::string& cd, const std::string& lines)
{
    // The old content is read in full before writeFile opens the file, which empties it.
    writeFile(cd + "\\d\\setup.cfg", readFile(cd + "\\d\\setup.cfg") + lines);
}

// An archive whose header says its members are enciphered while the member
// is stored as plain text.
void writeFalselyEnciphered(const std::string& path)
{
    std::string text = "[notes]\r\nThese notes were packed without the cipher.\r\n";
    // The member only points at the text, which must therefore outlive the write.
    KRAMMember member{"\\d\\notes.txt", text.data(), (int)text.size()};
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_TRUE(kramWriteArchive(f, &member, 1, nullptr, nullptr));
    fclose(f);
    std::string bytes = readFile(path);
    // With a null key the member was written as plain text; setting the flag afterwards makes
    // header and content disagree.
    bytes[24] |= KRAM_ENCIPHERED;
    writeFile(path, bytes);
}

// One fault to plant: `change` gets the folder of a copied CD and alters it in place, then
// `expected` is looked for in the tool's output.
struct Case {
    const char* name;
    std::function<void(const std::string& cd)> change;
    // The finding cdcheck must print; {LINE} stands for the first line
    // appended to setup.cfg.
    std::string expected;
};

}  // namespace

TEST(CdCheck, DemoCdPassesAndBadCommandLinesAreRefused)
{
    ASSERT_TRUE(exists(demoCD() + "\\d\\setup.cfg")) << "no laid-out demo CD at " << demoCD();
    ToolRun ok = run({demoCD()});
    EXPECT_EQ(ok.status, 0) << ok.out;
    // The summary is matched only as far as the comma, so the counts of errors is fixed while the
    // rest may vary.
    EXPECT_NE(ok.out.find("cdcheck: 0 errors, "), std::string::npos) << ok.out;
    EXPECT_EQ(ok.out.find("error: "), std::string::npos) << ok.out;

    ToolRun german = run({"--lang", "german", demoCD()});
    EXPECT_EQ(german.status, 0) << german.out;

    // No folder, an unknown language, --lang without its value and a second folder all give status
    // 2, which keeps bad usage apart from status 1 for faults found on a CD.
    EXPECT_EQ(run({}).status, 2);
    EXPECT_EQ(run({"--lang", "klingon", demoCD()}).status, 2);
    EXPECT_EQ(run({"--lang"}).status, 2);
    EXPECT_EQ(run({demoCD(), demoCD()}).status, 2);
    ToolRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: cdcheck"), std::string::npos);
}

TEST(CdCheck, FindsEachFaultOfAFixtureCdWithItsFile)
{
    ASSERT_TRUE(exists(demoCD() + "\\d\\setup.cfg"));
    // Counted on the unchanged demo CD, which holds for the copies too. If its setup.cfg has 120
    // lines, the first appended line is 121.
    const int appended = lineCount(demoCD() + "\\d\\setup.cfg") + 1;
    const Case cases[] = {
        {"copied file missing", [](const std::string& cd) { remove((cd + "\\cdreadme.txt").c_str()); },
         "error: cdreadme.txt: CopyFile10 (d\\setup.cfg:"},
        {"pattern without a match", [](const std::string& cd) { appendConfig(cd, "CopyFile11 = d\\*.xyz\n"); },
         "error: d\\*.xyz: the pattern of CopyFile11 (d\\setup.cfg:{LINE}) matches no file"},
        {"truncated archive",
         [](const std::string& cd) {
             std::string bytes = readFile(cd + "\\aerovale.kpak");
             // Integer division keeps the first half: of 10001 bytes, 5000 remain.
             writeFile(cd + "\\aerovale.kpak", bytes.substr(0, bytes.size() / 2));
         },
         "error: aerovale.kpak: setup does not register this archive"},
        {"member that does not decipher", [](const std::string& cd) { writeFalselyEnciphered(cd + "\\notes.kpak"); },
         "error: notes.kpak: the member \\d\\notes.txt does not decipher to text"},
        {"German translation missing",
         [](const std::string& cd) {
             // The match covers the whole entry, from its * line to its = line. Files are read as
             // bytes, so the line ends must agree exactly: bare \n here, \r\n in the analysis
             // files.
             replaceIn(cd + "\\d\\xlat.german", "*\nInstall Error\n-\nInstallationsfehler\n=\n", "");
         },
         "error: d\\xlat.german: no translation of \"Install Error\""},
        {"translation with other conversions",
         [](const std::string& cd) {
             // Only the conversion changes, from %s to %d, so the lines keep their numbers. The
             // 202 expected below counts lines of the demo CD's file and shifts when lines are
             // added above that entry.
             replaceIn(cd + "\\d\\xlat.german", "kann keine Datei angelegt werden (%s)",
                       "kann keine Datei angelegt werden (%d)");
         },
         "error: d\\xlat.german:202: the translation of \"Unable to create a file on the local drive (%s)\\n\" "
         "formats differently"},
        {"analysis entry of a reason missing",
         [](const std::string& cd) {
             std::string path = cd + "\\d\\analysis.english";
             std::string text = readFile(path);
             // Everything from the If9 heading up to the If10 heading is cut, so If9 must come
             // first and stand directly before If10; an entry between them would go too.
             size_t from = text.find("[If9 ]\r\n"), to = text.find("[If10 ]\r\n");
             ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
             writeFile(path, text.substr(0, from) + text.substr(to));
         },
         "error: d\\analysis.english: no entry explains reason 9 of the Receive test (If9)"},
        {"pattern that does not compile",
         [](const std::string& cd) { replaceIn(cd + "\\d\\analysis.german", "[Hf1 ]\r\n", "[Hf1 (]\r\n"); },
         "error: d\\analysis.german:88: [Hf1 (]: the pattern does not compile"},
        {"shortcut target not installed",
         [](const std::string& cd) { appendConfig(cd, "Shortcut3 = missing.exe,,Missing,Missing program,.\n"); },
         "error: d\\setup.cfg:{LINE}: Shortcut3 points at missing.exe, which the installation does not put in the "
         "destination"},
        {"reference loop",
         [](const std::string& cd) { appendConfig(cd, "LoopA = x{LoopB}\nLoopB = {LoopA}\n"); },
         "error: d\\setup.cfg:{LINE}: LoopA: its references loop"},
    };
    int number = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder in the working folder, cd0 for the first and cd1 for the
        // next, so one planted fault cannot show up in another case. The folders are not removed
        // afterwards.
        std::string cd = "cd" + std::to_string(number++);
        copyTree(demoCD(), cd);
        c.change(cd);
        std::string expected = c.expected;
        size_t at = expected.find("{LINE}");
        // The 6 is the length of "{LINE}"; with 121 as the line, "setup.cfg:{LINE}:" becomes
        // "setup.cfg:121:". Only the first placeholder is replaced.
        if (at != std::string::npos) expected.replace(at, 6, std::to_string(appended));
        ToolRun r = run({cd});
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
        // The newline put before both strings makes the finding match only at the start of a line,
        // the first line included. Its end is left open, so an expected text may stop early, as
        // the one for CopyFile10 does before the line number.
        EXPECT_NE(("\n" + r.out).find("\n" + expected), std::string::npos)
            << c.name << ": expected\n  " << expected << "\nin\n" << r.out;
        EXPECT_NE(r.out.find("cdcheck: "), std::string::npos) << c.name;
    }
}
