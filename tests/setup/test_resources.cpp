// The three language libraries: their texts, their dialog templates with the
// controls the program addresses, and a layout in which nothing overlaps or
// is cut off, in every language.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <string>
#include <vector>
#include "o/BaseFile.h"
#include "o/FileSpec.h"
#include "o/xlat.h"
#include "setup/res/resource.h"
#include "setup/shellState.h"
#include "setup/windowText.h"
#include "tests/setup/translations.h"
#include "tests/support/paths.h"

namespace {

const char* kLibraries[] = {"avenglishres.dll", "avgermanres.dll", "avportugueseres.dll"};

struct Template {
    int id;
    bool page;  // a wizard page (child window) rather than a popup dialog
    std::vector<int> controls;
};

std::vector<int> range(int first, int count)
{
    std::vector<int> v;
    for (int i = 0; i < count; i++) v.push_back(first + i);
    return v;
}

std::vector<Template> templates()
{
    std::vector<int> simple = {IDC_S_BEGIN, IDC_S_DETAILS, IDC_S_ANALYZE, IDC_S_SAVEREPORT};
    for (int id : range(IDC_S_STATUS0, 5)) simple.push_back(id);
    for (int id : range(IDC_S_LABEL0, 5)) simple.push_back(id);
    std::vector<int> detailed = {IDC_D_BEGIN,       IDC_D_ANALYZE,     IDC_D_DETAILLIST,
                                 IDC_D_DETAILTITLE, IDC_D_HIDEDETAILS, IDC_D_SAVEREPORT};
    for (int id : range(IDC_D_STATUS0, 5)) detailed.push_back(id);
    for (int id : range(IDC_D_DETAILS0, 5)) detailed.push_back(id);
    return {
        {IDD_INSTALL, true, {IDC_DESTDIR, IDC_BROWSE, IDC_SPACENOTE, IDC_STARTFOLDER, IDC_NOFOLDER, IDC_SOURCELINE,
                             IDC_MINIMAL, IDC_MAXIMAL, IDC_SIZEGROUP, IDC_DESTLABEL}},
        {IDD_DIAGNOSTICS, true, {}},
        {IDD_UNINSTALL, true, {IDC_UN_HDROOT, IDC_UN_GROUP, IDOK}},
        {IDD_STATUSWINDOW, false, {IDC_SW_PROGRESS, IDC_SW_STATUS, IDCANCEL}},
        {IDD_DIAG_DETAILED, true, detailed},
        {IDD_FINISH, false, {IDC_F_TEXT, IDC_F_FIRST, IDC_F_SECOND, IDCANCEL, IDC_F_PICTURE}},
        {IDD_DIAG_SIMPLE, true, simple},
        {IDD_PROBLEM, false, {IDC_P_PREV, IDC_P_NEXT, IDC_P_PROBLEM, IDC_P_ANALYSIS, IDC_P_SOLUTION, IDOK}},
        {IDD_TEXTPAGE, true, {IDC_PAGETEXT}},
        {IDD_INSTALLSTATUS, true, {IDC_INSTALLSUMMARY, IDC_PROGRESS, IDC_STAGECAPTION, IDC_FINALMESSAGE,
                                   IDC_DESTDIR, IDC_STARTFOLDER, IDC_SOURCELINE, IDC_BROWSE, IDC_MINIMAL,
                                   IDC_MAXIMAL, IDC_SIZEGROUP, IDC_DESTLABEL}},
        {IDD_DIRECTX, false, {IDC_DX_INSTALL, IDC_DX_SKIP, IDC_DX_TEXT}},
        {IDD_SYSINFO, true, {IDC_SYSINFO_TEXT}},
    };
}

INT_PTR CALLBACK quietProc(HWND, UINT msg, WPARAM, LPARAM)
{
    return msg == WM_INITDIALOG;
}

RECT rectIn(HWND dialog, HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, dialog, (POINT*)&r, 2);
    return r;
}

// Height and width that a text needs in a control's font when wrapped to
// `width` pixels (or on one line when width is 0).
SIZE textExtent(HWND control, const std::string& text, int width)
{
    HDC dc = GetDC(control);
    HFONT font = (HFONT)SendMessageA(control, WM_GETFONT, 0, 0);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    RECT r = {0, 0, width > 0 ? width : 10000, 0};
    UINT flags = DT_CALCRECT | DT_NOPREFIX | (width > 0 ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextA(dc, text.c_str(), (int)text.size(), &r, flags);
    if (old) SelectObject(dc, old);
    ReleaseDC(control, dc);
    return {r.right - r.left, r.bottom - r.top};
}

class Library {
public:
    explicit Library(const char* name) : module(LoadLibraryA(buildPath(std::string("setup\\") + name).c_str())) {}
    ~Library() { if (module) FreeLibrary(module); }
    HMODULE module;
    std::string text(int id) const
    {
        char buf[512];
        int n = LoadStringA(module, id, buf, sizeof buf);
        return std::string(buf, n > 0 ? n : 0);
    }
};

class Parent {
public:
    Parent()
    {
        hwnd = CreateWindowExA(0, "STATIC", "parent", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    }
    ~Parent() { DestroyWindow(hwnd); }
    HWND hwnd;
};

int countOf(const std::string& s, const std::string& what)
{
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
    return n;
}

}  // namespace

class LanguageLibrary : public testing::TestWithParam<const char*> {};

TEST_P(LanguageLibrary, HoldsTheNumberedTexts)
{
    Library lib(GetParam());
    ASSERT_NE(lib.module, nullptr) << GetParam();
    for (int id : {0, 1, 6, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25})
        EXPECT_FALSE(lib.text(id).empty()) << "text " << id;
    // The text pages load at most 253 characters.
    for (int id : {8, 9, 11}) EXPECT_LE(lib.text(id).size(), 253u) << "text " << id;
    // Formats: the usage message takes two strings, the uninstall question one;
    // no other text may carry a conversion.
    EXPECT_EQ(countOf(lib.text(15), "%s"), 2);
    EXPECT_EQ(countOf(lib.text(19), "%s"), 1);
    for (int id : {0, 6, 8, 9, 11, 12, 13, 14, 16, 17, 18, 20, 21, 22, 23, 24, 25})
        EXPECT_EQ(lib.text(id).find('%'), std::string::npos) << "text " << id;
    // The class name of the main window is the same in every language.
    EXPECT_EQ(lib.text(1), "AerovaleSetupWindow");
    // Texts arrive in the ANSI code page, not as UTF-8 byte pairs.
    for (int id = 0; id <= 25; id++) {
        std::string t = lib.text(id);
        EXPECT_EQ(t.find('\xC3'), std::string::npos) << "text " << id << ": " << t;
    }
}

TEST(LanguageLibrary, AccentedLettersSurvive)
{
    Library de("avgermanres.dll");
    EXPECT_NE(de.text(18).find("gesto\xDF" "en"), std::string::npos) << de.text(18);
    Library pt("avportugueseres.dll");
    EXPECT_NE(pt.text(0).find("Instala\xE7\xE3o"), std::string::npos) << pt.text(0);
}

TEST_P(LanguageLibrary, TemplatesHoldTheirControlsAndFit)
{
    Library lib(GetParam());
    ASSERT_NE(lib.module, nullptr);
    InitCommonControls();
    Parent parent;
    for (const Template& t : templates()) {
        SCOPED_TRACE("template " + std::to_string(t.id));
        HWND dlg = CreateDialogParamA(lib.module, MAKEINTRESOURCEA(t.id), parent.hwnd, quietProc, 0);
        ASSERT_NE(dlg, nullptr);
        for (int id : t.controls) EXPECT_NE(GetDlgItem(dlg, id), nullptr) << "control " << id;

        RECT client;
        GetClientRect(dlg, &client);
        // Every control with a text must show it whole, also those that start
        // hidden and are shown later (the labels of the simple diagnostics
        // view); overlaps only matter between controls shown together.
        std::vector<HWND> all, visible;
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            all.push_back(c);
            if (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) visible.push_back(c);
        }

        for (HWND c : all) {
            RECT r = rectIn(dlg, c);
            int id = GetDlgCtrlID(c);
            SCOPED_TRACE("control " + std::to_string(id) + " " + windowText(c));
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
                << "outside the dialog";
            std::string cls = windowClass(c), text = windowText(c);
            LONG style = GetWindowLongA(c, GWL_STYLE);
            if (text.empty()) continue;
            int w = r.right - r.left, h = r.bottom - r.top;
            if (!_stricmp(cls.c_str(), "Static")) {
                SIZE need = textExtent(c, text, w);
                EXPECT_LE(need.cy, h) << "text cut off";
                // A word longer than the control's width cannot wrap.
                EXPECT_LE(need.cx, w) << "text cut off at the side";
            } else if (!_stricmp(cls.c_str(), "Button")) {
                LONG kind = style & BS_TYPEMASK;
                if (kind == BS_GROUPBOX) continue;
                // Check boxes and radio buttons lose about 16 pixels to their mark.
                bool mark = kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX || kind == BS_AUTORADIOBUTTON ||
                            kind == BS_RADIOBUTTON;
                SIZE need = textExtent(c, text, 0);
                EXPECT_LE(need.cx + (mark ? 18 : 8), w) << "caption cut off";
            }
        }
        // No two visible controls overlap, except controls inside a group box.
        for (size_t i = 0; i < visible.size(); i++)
            for (size_t j = i + 1; j < visible.size(); j++) {
                bool group = false;
                for (HWND g : {visible[i], visible[j]})
                    if (!_stricmp(windowClass(g).c_str(), "Button") &&
                        (GetWindowLongA(g, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)
                        group = true;
                if (group) continue;
                RECT a = rectIn(dlg, visible[i]), b = rectIn(dlg, visible[j]), x;
                EXPECT_FALSE(IntersectRect(&x, &a, &b))
                    << "controls " << GetDlgCtrlID(visible[i]) << " and " << GetDlgCtrlID(visible[j]) << " overlap";
            }
        DestroyWindow(dlg);
    }
}

TEST_P(LanguageLibrary, PageTextsFitTheTextPage)
{
    Library lib(GetParam());
    ASSERT_NE(lib.module, nullptr);
    Parent parent;
    HWND dlg = CreateDialogParamA(lib.module, MAKEINTRESOURCEA(IDD_TEXTPAGE), parent.hwnd, quietProc, 0);
    ASSERT_NE(dlg, nullptr);
    HWND text = GetDlgItem(dlg, IDC_PAGETEXT);
    RECT r = rectIn(dlg, text);
    for (int id : {8, 9, 11}) {
        SIZE need = textExtent(text, lib.text(id), r.right - r.left);
        EXPECT_LE(need.cy, r.bottom - r.top) << "text " << id;
    }
    DestroyWindow(dlg);
}

INSTANTIATE_TEST_SUITE_P(All, LanguageLibrary, testing::ValuesIn(kLibraries));

// ---- Texts set at run time ----------------------------------------------

namespace {

// A path of exactly `length` characters, of ordinary folder names.
std::string longPath(const char* start, size_t length)
{
    static const char* const parts[] = {"Games", "Quorvex Entertainment", "Aerovale Demo2", "Program Files",
                                        "Spiele", "Jogos", "Meine Sammlung", "Biblioteca"};
    std::string path = start;
    for (int i = 0; path.size() < length; i++) path += std::string("\\") + parts[i % 8];
    path.resize(length);
    return path;
}

// The longest values the texts can take: the destination that the install
// page accepts (the whole path buffer less the shortest file the
// installation always writes, its marker file), a file below it, a source
// file on the CD, the longest start-menu folder (the path buffer less the
// Programs folder of a Windows XP profile and a shortcut), a font file.
const std::string kDest = longPath("C:", FS_WORK_BUFFER_SIZE - 2 - strlen("\\hd.aerovale.quorvex.vantorix"));
const std::string kTarget = longPath("C:", FS_WORK_BUFFER_SIZE - 2);
const std::string kSource = longPath("D:", FS_WORK_BUFFER_SIZE - 2);
const std::string kStartFolder = longPath("Aerovale", FS_WORK_BUFFER_SIZE - 2 -
                                                      strlen("C:\\Documents and Settings\\Administrator\\Start Menu\\Programs\\x.lnk"));

std::string format(const char* english, ...)
{
    char text[4096];
    va_list ap;
    va_start(ap, english);
    xlat_vsnprintf(text, sizeof text, XLAT(english), ap);
    va_end(ap);
    return text;
}

struct RunTimeText {
    int templateId, control;
    std::string (*make)();
    const char* what;
};

const RunTimeText kRunTimeTexts[] = {
    {IDD_INSTALLSTATUS, IDC_STAGECAPTION,
     [] { return format("Copying:%s\n    to\n%s", kSource.c_str(), kTarget.c_str()); }, "copy"},
    {IDD_INSTALLSTATUS, IDC_STAGECAPTION,
     [] { return format("Copying:%s\n    to\n%s", (std::string("D:\\d\\") + "avcourier.ttf").c_str(),
                        ("C:\\windows\\fonts\\" + std::string("avcourier.ttf")).c_str()); }, "font copy"},
    {IDD_INSTALLSTATUS, IDC_STAGECAPTION, [] { return format("Installing Font:%s", "avcourier.ttf"); }, "font"},
    {IDD_INSTALLSTATUS, IDC_STAGECAPTION, [] { return "Creating " + kTarget + "..."; }, "directory"},
    {IDD_INSTALLSTATUS, IDC_INSTALLSUMMARY,
     [] { return format("Installing to: %s\n\nStart Folder: %s\n", kDest.c_str(), kStartFolder.c_str()); },
     "summary"},
    {IDD_INSTALLSTATUS, IDC_FINALMESSAGE,
     [] {
         return std::string(XLAT("The game has installed successfully.")) +
                XLAT("\nDue to Microsoft's DirectX, you will need to reboot before playing the game.") + "\n\n" +
                format("You can play the game by running \"Aerovale\" from the \"%s\" directory.", kDest.c_str());
     },
     "closing text"},
    {IDD_INSTALLSTATUS, IDC_FINALMESSAGE,
     [] {
         return std::string(XLAT("The game has installed successfully.")) +
                XLAT("\nDue to Microsoft's DirectX, you will need to reboot before playing the game.") + "\n\n" +
                format("You can play the game by selecting \"Aerovale\" from the \"Start/Programs/%s\" menu.",
                       kStartFolder.c_str());
     },
     "closing text with a start folder"},
    {IDD_INSTALL, IDC_SOURCELINE,
     [] { return format("DEMO VERSION will remain in place at\n  %s", longPath("E:", SETUP_PATH - 1 - strlen("setup.exe")).c_str()); }, "demo line"},
    {IDD_FINISH, IDC_F_TEXT,
     [] {
         return std::string(XLAT("You have successfully installed Aerovale.\n\n")) +
                format("You can play the game by running \"Aerovale\" from the \"%s\" directory.", kDest.c_str()) +
                XLAT("\n\nHowever, due to the installation of Microsoft's DirectX drivers, you will have to reboot "
                     "your computer before you can play the game. You should close all other applications before "
                     "you do this.");
     },
     "finish text"},
    {IDD_UNINSTALL, IDC_UN_HDROOT, [] { return kDest; }, "installed directory"},
    {IDD_UNINSTALL, IDC_UN_GROUP, [] { return kStartFolder; }, "start folder"},
};

}  // namespace

// Every text that the program puts into a control while it runs fits that
// control whole with the longest value it can take, in the control's font
// and in each language.
TEST(RunTimeTexts, FitTheirControlsInEveryLanguage)
{
    ASSERT_TRUE(loadDemoTranslations()) << "translation files missing from " << buildPath("demo-cd\\d");
    InitCommonControls();
    Parent parent;
    const int languages[] = {english, german, portuguese};
    for (int i = 0; i < 3; i++) {
        Library lib(kLibraries[i]);
        ASSERT_NE(lib.module, nullptr);
        setCurrentLanguage(languages[i]);
        for (const RunTimeText& t : kRunTimeTexts) {
            std::string text = t.make();
            SCOPED_TRACE(std::string(kLibraries[i]) + ", template " + std::to_string(t.templateId) + ", " + t.what +
                         ":\n" + text);
            HWND dlg = CreateDialogParamA(lib.module, MAKEINTRESOURCEA(t.templateId), parent.hwnd, quietProc, 0);
            ASSERT_NE(dlg, nullptr);
            HWND c = GetDlgItem(dlg, t.control);
            ASSERT_NE(c, nullptr);
            RECT r = rectIn(dlg, c);
            int w = r.right - r.left, h = r.bottom - r.top;
            SIZE need = textExtent(c, text, w);
            EXPECT_LE(need.cy, h) << "cut off at the bottom: needs " << need.cy << " of " << h << " pixels";
            EXPECT_LE(need.cx, w) << "cut off at the side";
            DestroyWindow(dlg);
        }
    }
    setCurrentLanguage(english);
}

// The dialogs' face "MS Shell Dlg" is Tahoma (the prefix carries Wine's
// own): in the face it fell back to before, colons and spaces took no room,
// so "Network software:" lost its colon and "Allow incoming" its space.
TEST(DialogFont, IsTahomaWithItsColonsAndSpaces)
{
    Library lib("avenglishres.dll");
    ASSERT_NE(lib.module, nullptr);
    Parent parent;
    HWND dlg = CreateDialogParamA(lib.module, MAKEINTRESOURCEA(IDD_TEXTPAGE), parent.hwnd, quietProc, 0);
    ASSERT_NE(dlg, nullptr);
    HDC dc = GetDC(dlg);
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(dlg, WM_GETFONT, 0, 0));
    // The face that stands behind the name.
    std::vector<char> otm(GetOutlineTextMetricsA(dc, 0, nullptr) + 1);
    ASSERT_GT(otm.size(), sizeof(OUTLINETEXTMETRICA)) << "not an outline font";
    GetOutlineTextMetricsA(dc, (UINT)otm.size() - 1, (OUTLINETEXTMETRICA*)otm.data());
    const OUTLINETEXTMETRICA* m = (const OUTLINETEXTMETRICA*)otm.data();
    EXPECT_STREQ("Tahoma", otm.data() + (size_t)m->otmpFamilyName);
    auto width = [dc](const char* text) {
        SIZE s = {0, 0};
        GetTextExtentPoint32A(dc, text, (int)strlen(text), &s);
        return s.cx;
    };
    EXPECT_GT(width("Network software:"), width("Network software"));
    EXPECT_GT(width("Allow incoming"), width("Allowincoming"));
    SelectObject(dc, old);
    ReleaseDC(dlg, dc);
    DestroyWindow(dlg);
}
