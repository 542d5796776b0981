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
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
const char tool[] = "cdcheck.exe";
const char kpak[] = "kpak.exe";
std::string demoCD() { return buildPath("demo-cd"); }
#else
// The leading ./ is needed because the command goes through the shell, which looks up a bare name
// in PATH and not in the working folder.
const char tool[] = "./cdcheck";
const char kpak[] = "./kpak";
std::string demoCD() { return AV_DEMO_CD; }
#endif

ToolRun run(const std::vector<std::string>& args)
{
    return runTool(tool, args);
}

// False for a missing path as well as for a plain file. On Windows the failure value has every bit
// set, the directory bit included, so it must be ruled out before that bit is tested.
bool isDirectory(const std::string& path)
{
#ifdef _WIN32
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

// Copies a folder with all that lies below it by calling itself for each subfolder. A destination
// that exists is reused, and files of the same name in it are overwritten; its parent must exist,
// because makeDir makes one level only.
void copyTree(const std::string& from, const std::string& to)
{
    if (!exists(to)) makeDir(to);
    // The names are gathered first and the search object goes out of scope before anything is
    // copied, so no search is open while the function calls itself for the subfolders.
    std::vector<std::string> names;
    {
        FileSpec entry(makeFileSpec(FS_DIR, from.c_str(), FS_FILE, "*", 0));
        while (entry.isFound()) {
            names.push_back(entry.getFile(1));
            entry.findNext();
        }
    }
    for (const std::string& name : names) {
        // Following these two entries would copy the folder into itself or climb to its parent,
        // and the recursion would not end.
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
    // The assertion leaves only this function: the file stays unchanged and the calling test goes
    // on with it. The text is matched byte for byte, so a caller must write the line ends that the
    // file really has, LF or CR LF.
    ASSERT_NE(at, std::string::npos) << what << " not in " << path;
    writeFile(path, text.substr(0, at) + with + text.substr(at + what.size()));
}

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
    // The new text follows the file's last byte directly, with no line end put between them; each
    // caller ends its own lines with \n.
    writeFile(cd + "\\d\\setup.cfg", readFile(cd + "\\d\\setup.cfg") + lines);
}

// An archive whose header says its members are enciphered while the member
// is stored as plain text.
void writeFalselyEnciphered(const std::string& path)
{
    std::string text = "[notes]\r\nThese notes were packed without the cipher.\r\n";
    // The member only points at the bytes of text, so text has to stay alive and unchanged until
    // the archive is written.
    KRAMMember member{"\\d\\notes.txt", text.data(), (int)text.size()};
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_TRUE(kramWriteArchive(f, &member, 1, nullptr, nullptr));
    fclose(f);
    std::string bytes = readFile(path);
    // The flag is set in the finished file, after the writer has stored the member as plain text.
    // Or-ing it in keeps the other bits of that header byte, so the flag is the only thing that
    // differs from a correct archive.
    bytes[24] |= KRAM_ENCIPHERED;
    writeFile(path, bytes);
}

// Appends lines to a file of the fixture.
void appendTo(const std::string& path, const std::string& lines)
{
    writeFile(path, readFile(path) + lines);
}

// Sets the same keyword in the language file of each language.
void inEveryLanguage(const std::string& cd, const std::string& lines)
{
    // All three files must get the line: a keyword that one of them lacks leaves a reference
    // unresolved in that language, which is what the case "keyword one language file lacks"
    // provokes on purpose.
    for (const char* language : {"english", "german", "portuguese"})
        appendTo(cd + "\\d\\lang" + language + ".cfg", lines);
}

// An archive packed with the kit's kpak --cipher from binary members: a map
// of every byte value, UTF-16 text with and without its byte-order mark.
void packBinaryMembers(const std::string& cd)
{
    // The folder to be packed lies beside the fixture and not in it, so cdcheck sees only the
    // finished archive and not the loose files.
    std::string folder = cd + "-pack";
    // The parent comes first in the list, since makeDir creates one level at a time.
    for (const std::string& dir : {folder, folder + "\\maps", folder + "\\d"})
        if (!exists(dir)) makeDir(dir);
    std::string map;
    // Since 7 is odd, it shares no factor with 256, and any 256 successive values of i give each
    // byte value once; 4096 bytes hold the whole set 16 times. For example, i = 37 gives 259 % 256
    // = 3.
    for (int i = 0; i < 4096; i++) map += (char)(i * 7 % 256);
    writeFile(folder + "\\maps\\reef.map", map);
    std::string utf16 = std::string("\xff\xfe", 2), bare;
    // Each ASCII letter becomes its own byte followed by a zero byte, which is UTF-16 in
    // little-endian order, as the mark FF FE announces: K is stored as 4B 00. The two texts differ
    // only in that mark.
    for (char c : std::string("Karte der Riffe\r\n")) {
        utf16 += c;
        utf16 += '\0';
        bare += c;
        bare += '\0';
    }
    writeFile(folder + "\\d\\karte.txt", utf16);
    writeFile(folder + "\\d\\notes.txt", bare);
    ToolRun packed = runTool(kpak, {"create", "--cipher", cd + "\\maps.kpak", folder});
    // A failed packing ends this function only; the caller still runs cdcheck on the fixture, but
    // the test has failed by then, with the packer's output in the message.
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
}

// The file's text in UTF-8, as an editor that does not know Windows-1252
// saves it (the demo CD's letters beyond ASCII are all of Latin-1).
void saveAsUtf8(const std::string& path)
{
    std::string text = readFile(path), out;
    for (unsigned char c : text)
        if (c < 0x80)
            out += (char)c;
        else {
            // A byte from 80 to FF becomes two: the first carries its top two bits, the second its
            // low six. The ö of Windows-1252, F6, gives C0 | 3 = C3 and 80 | 36 = B6, the pair
            // that the case "translation file saved as UTF-8" expects to be named.
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        }
    writeFile(path, out);
}

// Makes the folders of a CD-relative path one by one.
void makeDirs(const std::string& cd, const std::string& relative)
{
    // Grows the path by one part a round, so each parent exists before its child is made; the
    // folder cd itself must be there already. For "a\\b" the rounds make cd\\a and then cd\\a\\b,
    // after which at is 4, past the size of 3, and the loop ends.
    std::string path = cd;
    size_t at = 0;
    while (at <= relative.size()) {
        size_t end = relative.find('\\', at);
        if (end == std::string::npos) end = relative.size();
        path += "\\" + relative.substr(at, end - at);
        if (!exists(path)) makeDir(path);
        at = end + 1;
    }
}

// An archive with one member of 600 MiB whose bytes are a hole of the file
// system: it takes no room on the disk, and reading it costs little, but a
// checker that holds a whole member in memory needs 600 MiB for it (more
// than a 32-bit Windows program can have in one piece).
void packHugeMember(const std::string& cd)
{
    // This is 629145600, which still fits in a 32-bit int, as the size field and the length call
    // on Windows need.
    const int size = 600 << 20;
    const std::string path = cd + "\\huge.kpak";
    // The member is first written empty, so that the writer lays out a valid archive without
    // needing the data; its size is then changed in the file itself.
    KRAMMember member{"\\maps\\huge.map", "", 0};
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_TRUE(kramWriteArchive(f, &member, 1, nullptr, nullptr));
    fclose(f);
    std::string bytes = readFile(path);
    // The header gives three positions: a table, a directory and the start of the data. The
    // table's first number is the place of the entry counted from the directory. The entry begins
    // with the member's position counted from the data, and its size follows 4 bytes later.
    int table = kramGetInt(&bytes[28]), directory = kramGetInt(&bytes[32]), data = kramGetInt(&bytes[40]);
    int entry = directory + kramGetInt(&bytes[table]);
    kramPutInt(&bytes[entry + 4], size);
    // The changed bytes must be written before the file is lengthened, because writeFile replaces
    // the whole file and would cut it back to its short length.
    writeFile(path, bytes);
    // The file has to end exactly where the member does: start of the data, plus the member's
    // position in it, plus its new size. The sum is made in 64 bits, so that it cannot overflow an
    // int.
    long long end = (long long)data + kramGetInt(&bytes[entry]) + size;
#ifdef _WIN32
    int fd = _open(path.c_str(), _O_RDWR | _O_BINARY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(_chsize(fd, (long)end), 0);
    _close(fd);
#else
    std::string native = path;
    // truncate gets the path with the system's own separators, unlike the fopen call above, which
    // is given the backslashes.
    for (char& c : native)
        if (c == '\\') c = '/';
    ASSERT_EQ(truncate(native.c_str(), (off_t)end), 0);
#endif
}

// One faulty CD: a label for failure messages, the change that spoils a fresh copy of the demo CD,
// and the finding that must come of it.
struct Case {
    const char* name;
    std::function<void(const std::string& cd)> change;
    // The finding cdcheck must print for the fixture, CD-relative as
    // "FILE[:LINE]: error: message"; {LINE} stands for the first line
    // appended to setup.cfg.
    std::string expected;
};

// A finding as cdcheck prints it for the fixture folder cd: the folder
// joined with the CD-relative name, in this system's separators.
std::string finding(const std::string& cd, const std::string& relative)
{
    // The split is made at the whole marker and not at the first colon, since a line number may
    // stand before it. Only the part in front has its separators changed: in "d\\setup.cfg:16:
    // error: CopyFile7 copies into d\\, ..." the backslash of the message stays. One of the two
    // markers must be present, because substr throws when end is npos.
    size_t end = relative.find(": error: ");
    if (end == std::string::npos) end = relative.find(": warning: ");
    std::string path = relative.substr(0, end);
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
    for (char& c : path)
        if (c == '\\') c = '/';
#endif
    return cd + separator + path + relative.substr(end);
}

}  // namespace

TEST(CdCheck, DemoCdPassesAndBadCommandLinesAreRefused)
{
    // Without the demo CD the checks below would fail for reasons that have nothing to do with
    // cdcheck, so the test stops here and says where it looked.
    ASSERT_TRUE(exists(demoCD() + "\\d\\setup.cfg")) << "no laid-out demo CD at " << demoCD();
    ToolRun ok = run({"--werror", demoCD()});
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(ok.err, "cdcheck: 0 errors, 0 warnings\n");

    ToolRun german = run({"--lang", "german", demoCD()});
    EXPECT_EQ(german.status, 0) << german.out;

    // A bad command line or a folder that cannot be read is status 2, not
    // the 1 of a broken CD.
    writeFile("not-a-folder", "x");
    // In turn: no folder at all, an unknown language, an option without its value, two folders, an
    // unknown format, an unknown option, a folder that does not exist, and a plain file in place
    // of a folder.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--lang", "klingon", demoCD()},
        {"--lang"},
        {demoCD(), demoCD()},
        {"--format=xml", demoCD()},
        {"--loud", demoCD()},
        {"no-such-folder"},
        {"not-a-folder"},
    };
    for (const auto& args : refused) {
        ToolRun r = run(args);
        // The empty list is asked about first, because back() may not be called on a vector
        // without elements.
        EXPECT_EQ(r.status, 2) << (args.empty() ? "(no arguments)" : args.back()) << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "");
    }
    ToolRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // Help that was asked for is a success and goes to standard output, whereas the refused
    // command lines above must leave standard output empty.
    EXPECT_NE(help.out.find("usage: cdcheck"), std::string::npos);
}

// Findings in the form compilers use, sorted by file and line (the warning
// of the last line is found first), the summary on standard error, and the
// options that change what is printed and what fails.
TEST(CdCheck, PrintsFindingsAsACheckerDoes)
{
    ASSERT_TRUE(exists(demoCD() + "\\d\\setup.cfg"));
    const int appended = lineCount(demoCD() + "\\d\\setup.cfg") + 1;
    const std::string warned = "warned", broken = "broken";
    // The second fixture is copied from the first after its line was appended, so both hold the
    // same warning at the same line. Only the second then loses cdreadme.txt, which two lists of
    // setup.cfg name, and so it has two errors besides the warning.
    copyTree(demoCD(), warned);
    appendConfig(warned, "Unset = {NOTHERE}\n");
    copyTree(warned, broken);
    remove((broken + "\\cdreadme.txt").c_str());

    const std::string warning = "d\\setup.cfg:" + std::to_string(appended) +
                                ": warning: Unset: the reference {NOTHERE} names a keyword without a value and has no "
                                "default";
    ToolRun r = run({broken});
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> expected = {
        finding(broken, "d\\setup.cfg:20: error: CopyFile10 copies cdreadme.txt, which the CD does not hold"),
        finding(broken, "d\\setup.cfg:24: error: DemoCopyFile0 copies cdreadme.txt, which the CD does not hold"),
        finding(broken, warning),
    };
    EXPECT_EQ(linesOf(r.out), expected) << r.out;
    EXPECT_EQ(r.err, "cdcheck: 2 errors, 1 warning\n");

    ToolRun quiet = run({"--quiet", broken});
    EXPECT_EQ(quiet.status, 1);
    // The option drops the summary only; the findings and the exit status stay the same.
    EXPECT_EQ(quiet.out, r.out);
    EXPECT_EQ(quiet.err, "");

    // Warnings alone pass, unless --werror makes them fail.
    ToolRun warnedOnly = run({warned});
    EXPECT_EQ(warnedOnly.status, 0);
    EXPECT_EQ(linesOf(warnedOnly.out), std::vector<std::string>{finding(warned, warning)});
    EXPECT_EQ(warnedOnly.err, "cdcheck: 0 errors, 1 warning\n");
    EXPECT_EQ(run({"--werror", warned}).status, 1);

    ToolRun json = run({"--format=json", broken});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, "cdcheck: 2 errors, 1 warning\n");
    // finding() needs a marker to split at, so one is added for the call and its 9 characters are
    // cut off again, which leaves the path alone.
    std::string file = finding(broken, "d\\setup.cfg: error: ");
    file = file.substr(0, file.size() - 9);
    std::string escaped;
    // JSON writes a backslash within a string as two. This matters for Windows paths; elsewhere
    // finding() has already turned the separators into slashes.
    for (char c : file) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    std::vector<std::string> objects = linesOf(json.out);
    // An opening bracket, one line for each of the three findings, and a closing bracket.
    ASSERT_EQ(objects.size(), 5u) << json.out;
    EXPECT_EQ(objects[0], "[");
    EXPECT_EQ(objects[1], "  {\"severity\": \"error\", \"file\": \"" + escaped +
                              "\", \"line\": 20, \"language\": null, \"message\": \"CopyFile10 copies cdreadme.txt, "
                              "which the CD does not hold\"},");
    EXPECT_EQ(objects[3], "  {\"severity\": \"warning\", \"file\": \"" + escaped + "\", \"line\": " +
                              std::to_string(appended) +
                              ", \"language\": null, \"message\": \"Unset: the reference {NOTHERE} names a keyword "
                              "without a value and has no default\"}");
    EXPECT_EQ(objects[4], "]");
}

TEST(CdCheck, FindsEachFaultOfAFixtureCdWithItsFile)
{
    ASSERT_TRUE(exists(demoCD() + "\\d\\setup.cfg"));
    // Taken from the untouched demo CD, so it fits the cases that append to a setup.cfg they have
    // not changed otherwise. Where a case appends two lines, it is the number of the first.
    const int appended = lineCount(demoCD() + "\\d\\setup.cfg") + 1;
    // A case names the one finding it is about; cdcheck may print others beside it. Cases that
    // expect a fixed line number depend on the present text of the demo CD's files and must be
    // adapted when lines are added there.
    const Case cases[] = {
        {"pattern without a match", [](const std::string& cd) { appendConfig(cd, "CopyFile11 = d\\*.xyz\n"); },
         "d\\setup.cfg:{LINE}: error: the pattern d\\*.xyz of CopyFile11 matches no file on the CD"},
        {"truncated archive",
         [](const std::string& cd) {
             // Half of the bytes are kept, so the file still exists under its name but its
             // contents break off.
             std::string bytes = readFile(cd + "\\aerovale.kpak");
             writeFile(cd + "\\aerovale.kpak", bytes.substr(0, bytes.size() / 2));
         },
         "aerovale.kpak: error: setup does not register this archive"},
        {"member that does not decipher", [](const std::string& cd) { writeFalselyEnciphered(cd + "\\notes.kpak"); },
         "notes.kpak: error: the member \\d\\notes.txt does not decipher to text"},
        {"German translation missing",
         [](const std::string& cd) {
             // The whole entry is taken out, from its * line to its = line, so that the entries
             // around it stay well formed and the missing text is the only fault.
             replaceIn(cd + "\\d\\xlat.german", "*\nInstall Error\n-\nInstallationsfehler\n=\n", "");
         },
         "d\\xlat.german: error: no translation of \"Install Error\""},
        {"translation with other conversions",
         [](const std::string& cd) {
             replaceIn(cd + "\\d\\xlat.german", "kann keine Datei angelegt werden (%s)",
                       "kann keine Datei angelegt werden (%d)");
         },
         "d\\xlat.german:202: error: the translation of \"Unable to create a file on the local drive (%s)\\n\" "
         "formats differently"},
        {"analysis entry of a reason missing",
         [](const std::string& cd) {
             std::string path = cd + "\\d\\analysis.english";
             std::string text = readFile(path);
             // Cuts from one heading up to the next, which removes the entry's heading together
             // with its text. The closing blank and bracket in the search text keep it from
             // matching a longer number.
             size_t from = text.find("[If9 ]\r\n"), to = text.find("[If10 ]\r\n");
             ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
             writeFile(path, text.substr(0, from) + text.substr(to));
         },
         "d\\analysis.english: error: no entry explains reason 9 of the Receive test (If9)"},
        {"pattern that does not compile",
         [](const std::string& cd) { replaceIn(cd + "\\d\\analysis.german", "[Hf1 ]\r\n", "[Hf1 (]\r\n"); },
         "d\\analysis.german:109: error: [Hf1 (]: the pattern does not compile"},
        {"shortcut target not installed",
         [](const std::string& cd) { appendConfig(cd, "Shortcut3 = missing.exe,,Missing,Missing program,.\n"); },
         "d\\setup.cfg:{LINE}: error: Shortcut3 points at missing.exe, which the installation does not put in the "
         "destination"},
        {"reference loop",
         [](const std::string& cd) { appendConfig(cd, "LoopA = x{LoopB}\nLoopB = {LoopA}\n"); },
         "d\\setup.cfg:{LINE}: error: LoopA: its references loop"},
        {"language file names a missing readme",
         [](const std::string& cd) { appendTo(cd + "\\d\\langgerman.cfg", "CopyFile11 = liesmich.txt\n"); },
         "d\\langgerman.cfg:3: error: CopyFile11 copies liesmich.txt, which the CD does not hold (in german)"},
        {"keyword one language file lacks",
         [](const std::string& cd) {
             // The entry refers to a keyword that only the English and Portuguese files define.
             // The fault therefore appears in German alone, and the finding names both the entry
             // in setup.cfg and that language.
             appendConfig(cd, "CopyFile11 = {ReadmeName},liesmich.txt\n");
             appendTo(cd + "\\d\\langenglish.cfg", "ReadmeName = cdreadme.txt\n");
             appendTo(cd + "\\d\\langportuguese.cfg", "ReadmeName = cdreadme.txt\n");
         },
         "d\\setup.cfg:{LINE}: error: CopyFile11 copies {Not Found:READMENAME}, which the CD does not hold (in "
         "german)"},
        {"pattern into a folder no MakeDir creates, reported once",
         [](const std::string& cd) { replaceIn(cd + "\\d\\setup.cfg", "MakeDir0 = d\n", ""); },
         "d\\setup.cfg:16: error: CopyFile7 copies into d\\, which no MakeDir entry creates: the copy fails"},
        {"copy that leaves the destination",
         [](const std::string& cd) { appendConfig(cd, "CopyFile11 = cdreadme.txt,..\\cdreadme.txt\n"); },
         "d\\setup.cfg:{LINE}: error: CopyFile11 = cdreadme.txt,..\\cdreadme.txt names a drive, a root or a '..' "
         "part"},
        {"folder named by dots only, which Windows reads as the parent",
         [](const std::string& cd) { appendConfig(cd, "MakeDir1 = maps\\...\\x\n"); },
         "d\\setup.cfg:{LINE}: error: MakeDir1 = maps\\...\\x names a drive, a root or a '..' part; directories "
         "lie below the destination"},
        {"entry beyond the list's limit",
         [](const std::string& cd) { appendConfig(cd, "CopyFile1024 = setup.exe\n"); },
         "d\\setup.cfg:{LINE}: error: CopyFile1024 is never read: setup reads only CopyFile0 to CopyFile1023"},
        {"ninth font",
         [](const std::string& cd) { appendConfig(cd, "InstallFont8 = avcourier.ttf,Aerovale Courier 9\n"); },
         "d\\setup.cfg:{LINE}: error: InstallFont8 is never read: setup reads only InstallFont0 to InstallFont7"},
        {"eleventh host to ping",
         [](const std::string& cd) { appendConfig(cd, "Ping10 = 127.0.0.2\n"); },
         "d\\setup.cfg:{LINE}: error: Ping10 is never read: setup reads only Ping0 to Ping9"},
        {"entry after a gap",
         [](const std::string& cd) { appendConfig(cd, "Shortcut4 = setup.exe,,Setup,Setup,.\n"); },
         "d\\setup.cfg:{LINE}: error: Shortcut4 is never read: the list ends at Shortcut3, which has no value"},
        {"entry written with a leading zero",
         [](const std::string& cd) { appendConfig(cd, "MakeDir01 = maps\n"); },
         "d\\setup.cfg:{LINE}: error: MakeDir01 is never read: setup numbers the entries MakeDir0, MakeDir1, ... "
         "without leading zeros"},
        {"shortcut to what only a maximal installation copies",
         [](const std::string& cd) { appendConfig(cd, "Shortcut3 = extras.kpak,,Extras,Extra music,.\n"); },
         "d\\setup.cfg:{LINE}: error: Shortcut3 points at extras.kpak, which only a maximal installation copies: "
         "after the minimal installation, which the install page preselects, the shortcut leads nowhere"},
        {"translation file saved as UTF-8", [](const std::string& cd) { saveAsUtf8(cd + "\\d\\xlat.german"); },
         "d\\xlat.german:13: error: the file is saved as UTF-8, but setup reads it as Windows-1252: "
         "\"Franz\xc3\xb6sisch\" shows as \"Franz\xc3\x83\xc2\xb6sisch\""},
        {"byte-order mark before the first line",
         [](const std::string& cd) {
             writeFile(cd + "\\d\\setup.cfg", "\xef\xbb\xbf" + readFile(cd + "\\d\\setup.cfg"));
         },
         "d\\setup.cfg:1: error: the file begins with a UTF-8 byte-order mark: setup reads its three bytes as "
         "letters at the start of the first line"},
        {"lines ending in CR alone",
         [](const std::string& cd) {
             std::string text = readFile(cd + "\\d\\langportuguese.cfg");
             for (char& c : text)
                 if (c == '\n') c = '\r';
             writeFile(cd + "\\d\\langportuguese.cfg", text);
         },
         "d\\langportuguese.cfg:1: error: a line ends with a CR alone: setup ends lines at LF (or CR LF), so it "
         "reads this line and the next as one"},
        {"name longer than an image holds",
         [](const std::string& cd) {
             // 61 letters and the 4 characters of .txt make 65, one more than the limit.
             writeFile(cd + "\\" + std::string(61, 'n') + ".txt", "x");
         },
         std::string(61, 'n') + ".txt: error: the name has 65 characters: an ISO 9660 image holds 64 in a name"},
        {"folders deeper than an image holds",
         [](const std::string& cd) {
             // Eight folders below the root, which is itself level 1, put the last one at level 9,
             // the first that is too deep.
             makeDirs(cd, "a\\b\\c\\d\\e\\f\\g\\h");
             writeFile(cd + "\\a\\b\\c\\d\\e\\f\\g\\h\\deep.txt", "x");
         },
         "a\\b\\c\\d\\e\\f\\g\\h: error: this folder lies at level 9 of the CD (the root is level 1): an ISO "
         "9660 image holds 8 levels"},
#ifndef _WIN32
        // Neither can be made through the Windows file calls: the file
        // system there ignores letter case, and the path is longer than
        // they take.
        {"names that differ only in letter case",
         [](const std::string& cd) { writeFile(cd + "\\CDReadme.txt", readFile(cd + "\\cdreadme.txt")); },
         "cdreadme.txt: error: this file and CDReadme.txt differ only in letter case: the pressed CD keeps only one "
         "of them"},
        {"path longer than an image holds",
         [](const std::string& cd) {
             // Each name is short enough and the folders are few, so only the length of the path
             // is at fault: four names of 60, four separators and a file name of 24 characters
             // make 240 + 4 + 24 = 268.
             std::string p(60, 'p');
             makeDirs(cd, p + "\\" + p + "\\" + p + "\\" + p);
             writeFile(cd + "\\" + p + "\\" + p + "\\" + p + "\\" + p + "\\" + std::string(20, 'f') + ".txt", "x");
         },
         std::string(60, 'p') + "\\" + std::string(60, 'p') + "\\" + std::string(60, 'p') + "\\" +
             std::string(60, 'p') + "\\" + std::string(20, 'f') +
             ".txt: error: the path has 268 characters: an ISO 9660 image holds paths of up to 255"},
#endif
        {"member shadowed by another archive",
         [](const std::string& cd) { writeFile(cd + "\\music.kpak", readFile(cd + "\\extras.kpak")); },
         "music.kpak: warning: the member \\music\\readme.txt is shadowed by the one in extras.kpak, which setup "
         "searches first"},
        {"member listed twice",
         [](const std::string& cd) {
             // The names differ in letter case only and still count as one member. The numbers 7
             // and 8 are the lengths of the contents, with CR and LF counted as one byte each.
             KRAMMember twice[] = {{"\\d\\notes.txt", "first\r\n", 7}, {"\\D\\NOTES.TXT", "second\r\n", 8}};
             FILE* f = fopen((cd + "\\notes.kpak").c_str(), "wb");
             ASSERT_TRUE(f);
             ASSERT_TRUE(kramWriteArchive(f, twice, 2, nullptr, nullptr));
             fclose(f);
         },
         "notes.kpak: warning: the member \\D\\NOTES.TXT is listed again (entry 1, first at entry 0): setup reads "
         "the first"},
    };
    int number = 0;
    for (const Case& c : cases) {
        // Each case gets a folder of its own, numbered by its place in the table (cd0, cd1, ...),
        // so no change can affect another case and a failed fixture can be looked at afterwards.
        std::string cd = "cd" + std::to_string(number++);
        copyTree(demoCD(), cd);
        c.change(cd);
        std::string expected = c.expected;
        size_t at = expected.find("{LINE}");
        // 6 is the length of {LINE}. The number is put in before finding() adds the folder;
        // expectations without the placeholder are left as they are.
        if (at != std::string::npos) expected.replace(at, 6, std::to_string(appended));
        expected = finding(cd, expected);
        ToolRun r = run({cd});
        // An expected error means status 1. An expected warning means 0, which also proves that
        // the change caused no error besides.
        EXPECT_EQ(r.status, expected.find(": error: ") != std::string::npos ? 1 : 0) << c.name << "\n" << r.out;
        int found = 0;
        // A line counts when it begins with the expected text, so a case may give just the start
        // of a message. The count must be exactly 1: a finding repeated for each language would
        // fail here.
        for (const std::string& line : linesOf(r.out)) found += line.compare(0, expected.size(), expected) == 0;
        EXPECT_EQ(found, 1) << c.name << ": expected once\n  " << expected << "\nin\n" << r.out;
        EXPECT_NE(r.err.find("cdcheck: "), std::string::npos) << c.name;
    }
}

// Correct CDs that differ from the demo CD in what setup accepts as it is:
// no error and no warning.
TEST(CdCheck, AcceptsCorrectCdsAsSetupReadsThem)
{
    ASSERT_TRUE(exists(demoCD() + "\\d\\setup.cfg"));
    const std::pair<const char*, std::function<void(const std::string& cd)>> cases[] = {
        {"enciphered archive of binary members", packBinaryMembers},
        {"member of 600 MiB", packHugeMember},
        {"copy into a folder that a deeper MakeDir creates",
         [](const std::string& cd) {
             // Making data\\maps makes data on the way, so a copy into data must be accepted
             // although no entry names that folder by itself.
             appendConfig(cd, "MakeDir1 = data\\maps\nCopyFile11 = cdreadme.txt,data\\liesmich.txt\n");
         }},
        {"names written with .\\",
         [](const std::string& cd) {
             replaceIn(cd + "\\d\\setup.cfg", "MakeDir0 = d\n", "MakeDir0 = .\\d\n");
             replaceIn(cd + "\\d\\setup.cfg", "Shortcut0 = aerovale.exe", "Shortcut0 = .\\aerovale.exe");
         }},
        {"keyword that every language file sets",
         [](const std::string& cd) {
             // The counterpart of the case "keyword one language file lacks": here the reference
             // resolves in each language, and the same copy entry must pass.
             appendConfig(cd, "CopyFile11 = {ReadmeName},liesmich.txt\n");
             inEveryLanguage(cd, "ReadmeName = cdreadme.txt\n");
         }},
    };
    int number = 0;
    for (const auto& c : cases) {
        std::string cd = "ok" + std::to_string(number++);
        copyTree(demoCD(), cd);
        c.second(cd);
        // With --werror a warning would also change the status, and the empty output checked below
        // shows that nothing was reported at all.
        ToolRun r = run({"--werror", cd});
        EXPECT_EQ(r.status, 0) << c.first << "\n" << r.out;
        EXPECT_EQ(r.out, "") << c.first;
        EXPECT_EQ(r.err, "cdcheck: 0 errors, 0 warnings\n") << c.first;
    }
}

#ifndef _WIN32
// An image as a packager makes it (xorriso, Joliet and Rock Ridge names) is
// checked as the CD it becomes: the demo CD's passes; in a broken one the
// name that the image maker cut is found with what it does to the lists,
// and letter-case twins as the image holds them.
TEST(CdCheck, ChecksAnImageAsThePressedCd)
{
    ASSERT_TRUE(exists(demoCD() + "\\d\\setup.cfg"));
    // Builds an image from a folder and says whether xorriso ended with status 0. Its output is
    // discarded, so a missing xorriso shows only as a failed assertion in the caller.
    auto image = [](const std::string& folder, const std::string& iso) {
        std::string command = "xorriso -as mkisofs -J -R -quiet -o " + iso + " " + folder + " >/dev/null 2>&1";
        return system(command.c_str()) == 0;
    };
    // An image left by an earlier run is removed, so that the one checked is the one made now.
    remove("demo.iso");
    ASSERT_TRUE(image(demoCD(), "demo.iso"));
    ToolRun ok = run({"--werror", "demo.iso"});
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(ok.err, "cdcheck: 0 errors, 0 warnings\n");

    // 70 letters are more than the image keeps: the name held there has 61 of them and the
    // extension.
    const std::string cut(70, 'l');
    const int appended = lineCount(demoCD() + "\\d\\setup.cfg") + 1;
    copyTree(demoCD(), "pressed");
    writeFile("pressed\\" + cut + ".txt", "notes\r\n");
    // The entry uses the full name, which exists in the folder but no longer in the image. The one
    // cut thus gives two findings: the copy entry that finds no file, and the shortened name
    // itself.
    appendConfig("pressed", "CopyFile11 = " + cut + ".txt\n");
    writeFile("pressed\\CDREADME.TXT", readFile("pressed\\cdreadme.txt"));
    remove("pressed.iso");
    ASSERT_TRUE(image("pressed", "pressed.iso"));
    ToolRun r = run({"pressed.iso"});
    EXPECT_EQ(r.status, 1);
    std::string held = std::string(61, 'l') + ".txt";
    // The image's file name stands where a folder's would, followed by slashes, and the findings
    // are in order of their paths.
    const std::vector<std::string> expected = {
        "pressed.iso/cdreadme.txt: error: this file and CDREADME.TXT differ only in letter case: the pressed CD "
        "keeps only one of them",
        "pressed.iso/d/setup.cfg:" + std::to_string(appended) + ": error: CopyFile11 copies " + cut +
            ".txt, which the CD does not hold",
        "pressed.iso/" + held + ": error: the image maker cut the name " + cut +
            ".txt: the pressed CD holds it under this one",
    };
    EXPECT_EQ(linesOf(r.out), expected) << r.out;

    // The 40000 bytes reach beyond offset 32768, where an ISO 9660 image has its first volume
    // descriptor, so the file is long enough to have one and is refused for what it holds there.
    // The status is 2, as for a folder that cannot be read.
    writeFile("junk.iso", std::string(40000, 'x'));
    ToolRun junk = run({"junk.iso"});
    EXPECT_EQ(junk.status, 2);
    EXPECT_EQ(junk.err, "cdcheck: junk.iso: the image cannot be read: it is not an ISO 9660 image\n");
}
#endif
