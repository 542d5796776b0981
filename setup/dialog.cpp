#include "setup/dialog.h"
#include <commctrl.h>
#include <stdio.h>
#include <string.h>
#include "o/BaseFile.h"
#include "o/winUtil.h"
#include "o/xlat.h"
#include "setup/res/resource.h"
#include "setup/CopyProgress.h"
#include "setup/shellState.h"

HWND hTabWnd = NULL;
HWND hQuitButton = NULL;
HWND hNextButton = NULL;
HWND hPrevButton = NULL;
HFONT hFrameFont = NULL;

// ---- Wizard ----------------------------------------------------------------

HWND getPageWindow(HWND tab, int n)
{
    // The page's window handle is kept as the lParam of its tab item, where createWizardDialog put
    // it. A number past the last item makes the query fail and also gives NULL.
    if (!tab || n < 0) return NULL;
    TCITEMA item;
    memset(&item, 0, sizeof item);
    item.mask = TCIF_PARAM;
    if (!SendMessageA(tab, TCM_GETITEMA, n, (LPARAM)&item)) return NULL;
    return (HWND)item.lParam;
}

static int pageCount(HWND tab)
{
    return tab ? (int)SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0) : 0;
}

HWND createWizardDialog(HWND parent, WizInfo& info)
{
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    if (!info.showTabs) style |= TCS_OWNERDRAWFIXED | TCS_FIXEDWIDTH | TCS_BUTTONS;
    // A visible strip shows every tab whole: where the titles do not fit
    // into one row of the pages' width they take a second row instead of
    // being cut off behind scroll arrows.
    else style |= TCS_MULTILINE;
    HWND tab = CreateWindowExA(WS_EX_CONTROLPARENT, WC_TABCONTROLA, "", style, 0, 0, 10, 10, parent,
                               (HMENU)(INT_PTR)info.id, hInstance, NULL);
    if (!tab) return NULL;
    if (!info.showTabs) SendMessageA(tab, TCM_SETITEMSIZE, 0, MAKELPARAM(0, 0));

    int n = 0, maxWidth = 0, maxHeight = 0;
    for (int i = 0; i < info.count; i++) {
        const PageInfo& row = info.pages[i];
        PageParam param = {n, row.textId};
        HWND page = CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(row.templateId), tab, row.proc,
                                       (LPARAM)&param);
        if (!page) continue;
        TCITEMA item;
        memset(&item, 0, sizeof item);
        item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
        item.pszText = (char*)XLAT(row.title);
        item.iImage = 0;
        item.lParam = (LPARAM)page;
        SendMessageA(tab, TCM_INSERTITEMA, n, (LPARAM)&item);
        RECT r;
        GetWindowRect(page, &r);
        if (r.right - r.left > maxWidth) maxWidth = r.right - r.left;
        if (r.bottom - r.top > maxHeight) maxHeight = r.bottom - r.top;
        n++;
    }

    SendMessageA(tab, WM_SETFONT, (WPARAM)info.font, TRUE);

    RECT size = {0, 0, maxWidth, maxHeight};
    if (info.showTabs) {
        // The number of rows depends on the control's width: lay the strip
        // out at the width that it gets, then grow it around the pages.
        for (int pass = 0; pass < 2; pass++) {
            SetWindowPos(tab, NULL, 0, 0, size.right - size.left, size.bottom - size.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            size = {0, 0, maxWidth, maxHeight};
            SendMessageA(tab, TCM_ADJUSTRECT, TRUE, (LPARAM)&size);
        }
    }
    int width = size.right - size.left, height = size.bottom - size.top;
    SetWindowPos(tab, NULL, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    RECT display = {0, 0, width, height};
    if (info.showTabs) SendMessageA(tab, TCM_ADJUSTRECT, FALSE, (LPARAM)&display);
    for (int i = 0; i < n; i++) {
        HWND page = getPageWindow(tab, i);
        if (page) centerWindow(page, display);
    }

    info.created = n;
    info.width = width;
    info.height = height;
    return tab;
}

// TCM_SETCURSEL sends no notifications, so both are sent by hand. The order matters:
// TCN_SELCHANGING hides the page that is still current, and TCN_SELCHANGE shows the one that has
// become current.
void setCurTabSel(HWND tab, int n)
{
    NMHDR header;
    header.hwndFrom = tab;
    header.idFrom = WIZARD_TAB_ID;
    header.code = TCN_SELCHANGING;
    SendMessageA(hMainWnd, WM_NOTIFY, WIZARD_TAB_ID, (LPARAM)&header);
    SendMessageA(tab, TCM_SETCURSEL, n, 0);
    header.code = TCN_SELCHANGE;
    SendMessageA(hMainWnd, WM_NOTIFY, WIZARD_TAB_ID, (LPARAM)&header);
}

INT_PTR CALLBACK textDlgProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG) return FALSE;
    const PageParam* param = (const PageParam*)lParam;
    HWND text = GetDlgItem(dialog, IDC_PAGETEXT);
    if (param && text) {
        char buffer[254];
        // LoadStringA cuts the text to 253 characters and ends it with a zero; a missing string
        // leaves the control as the template made it.
        if (LoadStringA(hResInstance, param->textId, buffer, sizeof buffer) > 0) SetWindowTextA(text, buffer);
    }
    return TRUE;
}

INT_PTR CALLBACK nullDlgProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// ---- Keyboard focus ------------------------------------------------------------
// The frame is a dialog of its own (its class has the dialog's extra bytes and
// its procedure defers to DefDlgProcA), so the dialog manager moves the focus
// through the page's controls and the frame's buttons. Where no control of
// the page has the focus, the frame itself holds it: Enter then presses the
// default button, Next (Finish on the last page).

// The control that gets the focus back when the frame does: the one the
// shown page chose, or the one that had it when the frame lost it.
static HWND frameFocus = NULL;

// A remembered control may since have been destroyed, disabled or hidden. IsWindowVisible also
// looks at the parents, so a control on a hidden page does not qualify.
static int usableFocus(HWND control)
{
    return control && IsWindow(control) && IsChild(hMainWnd, control) && IsWindowVisible(control) &&
           IsWindowEnabled(control);
}

// Asks the control itself through WM_GETDLGCODE, which tells push buttons from check boxes and
// radio buttons of the same window class.
static int isPushButton(HWND control)
{
    return control && (SendMessageA(control, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
}

static void saveFrameFocus()
{
    HWND focus = GetFocus();
    // When the focus is outside the frame, the earlier choice is kept.
    if (focus && IsChild(hMainWnd, focus)) frameFocus = focus;
}

// Puts the focus where it belongs and Next back as the default button,
// unless the focus lands on another push button, which Enter then presses.
static void restoreFrameFocus()
{
    // buildFrame selects the first page while the frame is still hidden; this returns then, and
    // buildFrame calls again after showing the frame.
    if (!hMainWnd || !IsWindowVisible(hMainWnd)) return;
    SendMessageA(hMainWnd, DM_SETDEFID, FRAME_NEXT_ID, 0);
    // WM_NEXTDLGCTL is used instead of SetFocus because it also updates the default button. The
    // fallback tests GetFocus first, since setting the focus to the frame leads back here through
    // WM_SETFOCUS.
    if (usableFocus(frameFocus))
        SendMessageA(hMainWnd, WM_NEXTDLGCTL, (WPARAM)frameFocus, TRUE);
    else if (GetFocus() != hMainWnd)
        SetFocus(hMainWnd);
}

// Sends a page-protocol message to a page and returns its dialog result.
static LONG_PTR askPage(HWND page, UINT message)
{
    // The result is cleared first, so a page that ignores the message answers 0, meaning leave
    // freely or bar nothing, and not some older value.
    SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
    SendMessageA(page, message, 0, 0);
    return GetWindowLongPtrA(page, DWLP_MSGRESULT);
}

LRESULT handleNotify(HWND window, int, NMHDR* header)
{
    if (!header || header->idFrom != WIZARD_TAB_ID) return 0;
    HWND tab = header->hwndFrom;
    int backAllowed = 1, nextAllowed = 1;

    if (header->code == TCN_SELCHANGING) {
        // The tabs mode's strip cannot leave the page while it copies.
        if (copyInProgress()) return TRUE;
        HWND page = getPageWindow(tab, (int)SendMessageA(tab, TCM_GETCURSEL, 0, 0));
        if (page) ShowWindow(page, SW_HIDE);
        return 0;
    }
    // Only a change of page sets the buttons: other notifications of the
    // strip (clicks and the like) must not undo what the shown page asked for.
    if (header->code != TCN_SELCHANGE) return 0;

    int cur = (int)SendMessageA(tab, TCM_GETCURSEL, 0, 0);
    SetWindowLongPtrA(window, GWLP_USERDATA, cur);

    char caption[255];
    lstrcpynA(caption, XLAT("Aerovale Setup:"), sizeof caption);
    int used = lstrlenA(caption);
    if (used < (int)sizeof caption - 1) {
        TCITEMA item;
        memset(&item, 0, sizeof item);
        item.mask = TCIF_TEXT;
        item.pszText = caption + used;
        item.cchTextMax = (int)sizeof caption - used;
        caption[used] = 0;
        if (!SendMessageA(tab, TCM_GETITEMA, cur, (LPARAM)&item)) caption[used] = 0;
        else if (item.pszText != caption + used) lstrcpynA(caption + used, item.pszText, (int)sizeof caption - used);
    }

    HWND page = getPageWindow(tab, cur);
    frameFocus = NULL;
    if (page) {
        // A page puts the focus on the control the user types into first
        // when it is shown.
        ShowWindow(page, SW_SHOW);
        InvalidateRect(page, NULL, TRUE);
        UpdateWindow(page);
    }
    SetWindowTextA(hMainWnd, caption);
    if (page) {
        LONG_PTR flags = askPage(page, WM_PAGE_SHOWN);
        if (flags & PAGE_NO_BACK) backAllowed = 0;
        if (flags & PAGE_NO_NEXT) nextAllowed = 0;
    }

    int last = pageCount(tab) - 1;
    EnableWindow(hPrevButton, cur > 0 && backAllowed);
    SetWindowTextA(hNextButton, cur >= last ? XLAT("Finish") : XLAT("Next >"));
    EnableWindow(hNextButton, nextAllowed);

    HWND focus = GetFocus();
    if (page && focus && IsChild(page, focus)) frameFocus = focus;
    restoreFrameFocus();
    return 0;
}

void handlePaint(HWND window)
{
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint are needed even without a picture, because they validate the window;
    // otherwise WM_PAINT would keep coming.
    HDC dc = BeginPaint(window, &ps);
    if (uibmSplash.isLoaded())
        BitBlt(dc, 0, 0, uibmSplash.getWidth(), uibmSplash.getHeight(), uibmSplash.getDC(), 0, 0, SRCCOPY);
    EndPaint(window, &ps);
}

int performPaletteRealize(HWND window)
{
    HPALETTE palette = uibmSplash.getPalette();
    if (!palette) return 1;
    HDC dc = GetDC(window);
    SelectPalette(dc, palette, FALSE);
    UINT changed = RealizePalette(dc);
    ReleaseDC(window, dc);
    // Repaints only when system palette entries really changed. GDI_ERROR is a failure value, not
    // a count of entries.
    if (changed != 0 && changed != GDI_ERROR) InvalidateRect(window, NULL, TRUE);
    return 1;
}

static int askFinishDialog();

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: {
        HWND control = (HWND)lParam;
        if (!control || HIWORD(wParam) != BN_CLICKED) break;
        if (GetParent(control) != window && IsChild(window, control)) {
            // Enter on a page's button: the dialog manager tells the frame,
            // the button's own dialog acts on it.
            return SendMessageA(GetParent(control), WM_COMMAND, wParam, lParam);
        }
        if (control == hQuitButton) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            return 1;
        }
        if (control == hNextButton || control == hPrevButton) {
            // A page that disabled the button must not be left through it
            // (Enter, a stray command).
            if (!IsWindowEnabled(control)) return 1;
            int cur = (int)SendMessageA(hTabWnd, TCM_GETCURSEL, 0, 0);
            HWND page = getPageWindow(hTabWnd, cur);
            int next = control == hNextButton;
            if (page && askPage(page, next ? WM_PAGE_NEXT : WM_PAGE_BACK) != 0) return 1;
            if (next) {
                if (cur < pageCount(hTabWnd) - 1) setCurTabSel(hTabWnd, cur + 1);
                else PostMessageA(window, WM_CLOSE, 0, 0);
            } else if (cur > 0) {
                setCurTabSel(hTabWnd, cur - 1);
            }
            return 1;
        }
        break;
    }
    case WM_PAGE_ENABLENEXT:
        EnableWindow(hNextButton, wParam != 0);
        return 0;
    case WM_PAGE_ENABLEBACK:
        EnableWindow(hPrevButton, wParam != 0);
        return 0;
    case WM_PAGE_QUIT:
        DestroyWindow(window);
        return 0;
    case WM_NOTIFY:
        return handleNotify(window, (int)wParam, (NMHDR*)lParam);
    case WM_CLOSE:
        saveFrameFocus();
        ShowWindow(window, SW_HIDE);
        // During the copy the question is asked in every install wizard
        // (a reinstallation too); when confirmed, the installation first
        // stops after its current piece and takes away what it wrote, and
        // its page then ends the wizard (WM_PAGE_QUIT).
        if (copyInProgress() ? askFinishDialog() : doneDlg()) {
            if (copyInProgress()) {
                copyRequestStop();
                return 0;
            }
            DestroyWindow(window);
        } else {
            ShowWindow(window, SW_SHOW);
            restoreFrameFocus();
        }
        return 0;
    case WM_ACTIVATE:
        // Only the top-level frame (without the backdrop) is activated.
        if (LOWORD(wParam) == WA_INACTIVE) saveFrameFocus();
        else if (GetFocus() != window && !IsChild(window, GetFocus())) SetFocus(window);
        return 0;
    case WM_SETFOCUS:
        restoreFrameFocus();
        return 0;
    case WM_NEXTDLGCTL: {
        // Tab, Shift+Tab, and a multi-line edit's Tab handed up by its page.
        // Shift+Tab while the frame itself holds the focus goes to the last
        // control (the dialog manager would find none before "nothing").
        if (!lParam && wParam && GetFocus() == window) {
            HWND first = GetNextDlgTabItem(window, NULL, FALSE);
            HWND last = first ? GetNextDlgTabItem(window, first, TRUE) : NULL;
            if (last) {
                wParam = (WPARAM)last;
                lParam = TRUE;
            }
        }
        // A control that is not a push button leaves the default on Next.
        LRESULT result = DefDlgProcA(window, message, wParam, lParam);
        if (!isPushButton(GetFocus())) SendMessageA(window, DM_SETDEFID, FRAME_NEXT_ID, 0);
        return result;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PAINT:
        handlePaint(window);
        return 0;
    case WM_QUERYNEWPALETTE:
        return performPaletteRealize(window);
    case WM_PALETTECHANGED:
        if ((HWND)wParam != window) return performPaletteRealize(window);
        break;
    case WM_DRAWITEM:
        if (!showTabs) return 1;
        break;
    case WM_MEASUREITEM:
        if (!showTabs) {
            MEASUREITEMSTRUCT* m = (MEASUREITEMSTRUCT*)lParam;
            if (m) m->itemWidth = m->itemHeight = 0;
            return 1;
        }
        break;
    case WM_SETTEXT:
        if (hSlideWnd && hSlideWnd != window) SendMessageA(hSlideWnd, WM_SETTEXT, wParam, lParam);
        break;
    }
    return DefDlgProcA(window, message, wParam, lParam);
}

// ---- Backdrop ----------------------------------------------------------------

BOOL CALLBACK ForwardProc(HWND child, LPARAM record)
{
    // EnumChildWindows passes a single value, so the whole message travels as a pointer to a MSG.
    // It may live on the caller's stack because the enumeration ends before the caller returns.
    const MSG* m = (const MSG*)record;
    SendMessageA(child, m->message, m->wParam, m->lParam);
    return TRUE;
}

// Reaches all descendants, not just direct children, as EnumChildWindows also goes into the
// children's own children.
void SendMessageToChildren(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m;
    memset(&m, 0, sizeof m);
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    EnumChildWindows(window, ForwardProc, (LPARAM)&m);
}

LRESULT CALLBACK SlideProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        // Alt+F4 lands on the backdrop, the top-level window: it means Quit,
        // with the finish dialog's question.
        if (IsWindow(hMainWnd)) SendMessageA(hMainWnd, WM_CLOSE, 0, 0);
        // Returning without the default handling keeps the backdrop from being destroyed when the
        // user decides to stay.
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) saveFrameFocus();
        break;
    case WM_SETFOCUS:
        // The keys belong to the frame inside.
        if (IsWindow(hMainWnd) && IsWindowVisible(hMainWnd)) SetFocus(hMainWnd);
        return 0;
    case WM_ERASEBKGND:
        // Claims that the background is erased; WM_PAINT fills it with black in one step, which
        // avoids a flash of another colour.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r;
        GetClientRect(window, &r);
        FillRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
        EndPaint(window, &ps);
        return 0;
    }
    case WM_QUERYNEWPALETTE:
        performPaletteRealize(window);
        return 1;
    case WM_PALETTECHANGED:
        // Windows sends this message to top-level windows only, so the frame, a child of the
        // backdrop, learns of it through this forwarding.
        SendMessageToChildren(window, message, wParam, lParam);
        if ((HWND)wParam != window) {
            performPaletteRealize(window);
            performPaletteRealize(window);
            return 1;
        }
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// ---- Frame construction ----------------------------------------------------------

int registerWindowClasses()
{
    HICON icon = LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_SETUP));
    HICON small = (HICON)LoadImageA(hInstance, MAKEINTRESOURCEA(IDI_SETUP_SMALL), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0);
    WNDCLASSEXA main;
    memset(&main, 0, sizeof main);
    main.cbSize = sizeof main;
    // CS_OWNDC gives the frame one lasting device context. The palette that performPaletteRealize
    // selects stays in it, so handlePaint can draw without selecting it again.
    main.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    main.lpfnWndProc = WndProc;
    main.cbWndExtra = DLGWINDOWEXTRA;  // a dialog: DefDlgProcA keeps its state there
    main.hInstance = hInstance;
    main.hIcon = icon;
    main.hIconSm = small;
    main.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    // The pages' colour, so that frame and pages agree (systems where the
    // menu colour is white show the difference).
    main.hbrBackground = (HBRUSH)(INT_PTR)(COLOR_3DFACE + 1);
    main.lpszClassName = szAppName;
    if (!RegisterClassExA(&main)) return 0;

    // Starts from the frame's class and replaces what differs. The backdrop uses DefWindowProcA
    // and paints itself, so it needs neither the dialog's extra bytes nor a brush.
    WNDCLASSEXA slide = main;
    slide.style = 0;
    slide.lpfnWndProc = SlideProc;
    slide.cbWndExtra = 0;
    slide.hbrBackground = NULL;
    slide.lpszClassName = szSlideName;
    if (!RegisterClassExA(&slide)) return 0;
    return 1;
}

// buildFrame uses both styles again to work out how much larger the top-level form must be, so
// they have to match those the frame is created with.
static const DWORD kChildFrameStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_DLGFRAME;
static const DWORD kTopFrameStyle = WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU;

// The backdrop comes first because it becomes the parent of the frame. Returns 0 as soon as a
// window cannot be created; hRootWnd ends up as whichever of the two is top-level.
int createFrameWindows()
{
    hSlideWnd = NULL;
    if (showSlides) {
        hSlideWnd = CreateWindowExA(WS_EX_CONTROLPARENT, szSlideName, "", WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU, 0, 0,
                                    GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), NULL, NULL,
                                    hInstance, NULL);
        if (!hSlideWnd) return 0;
    }
    // Created 2 by 2 and invisible; buildFrame gives it its size once the pages have been
    // measured.
    hMainWnd = CreateWindowExA(WS_EX_CONTROLPARENT, szAppName, XLAT("Welcome to Aerovale"),
                               hSlideWnd ? kChildFrameStyle : kTopFrameStyle, CW_USEDEFAULT, CW_USEDEFAULT, 2, 2,
                               hSlideWnd, NULL, hInstance, NULL);
    if (!hMainWnd) return 0;
    SetWindowLongPtrA(hMainWnd, GWLP_USERDATA, -1);  // no page selected yet
    hRootWnd = hSlideWnd ? hSlideWnd : hMainWnd;
    return 1;
}

static HWND makeButton(const char* translated, int id)
{
    HWND button = CreateWindowExA(0, "Button", translated, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 10,
                                  10, hMainWnd, (HMENU)(INT_PTR)id, hInstance, NULL);
    SendMessageA(button, WM_SETFONT, (WPARAM)hFrameFont, TRUE);
    return button;
}

// The system's DPI (96 at the usual scale); the frame scales with it as
// the pages do.
static int systemDpi()
{
    HDC screen = GetDC(NULL);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(NULL, screen);
    return dpi > 0 ? dpi : 96;
}

// The pages' font, "MS Shell Dlg" of 8 points at the system's DPI, as the
// dialog manager makes it from the pages' templates: frame and pages show
// one font.
static HFONT createPageFont(int dpi)
{
    LOGFONTA lf;
    memset(&lf, 0, sizeof lf);
    lf.lfHeight = -MulDiv(8, dpi, 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    strcpy(lf.lfFaceName, "MS Shell Dlg");
    return CreateFontIndirectA(&lf);
}

// Height in pixels of `units` vertical dialog units of a font, as the
// dialog manager converts them (a unit is an eighth of the font's height).
static int dialogUnitsY(HFONT font, int units)
{
    HDC dc = GetDC(hMainWnd);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm;
    int base = GetTextMetricsA(dc, &tm) ? tm.tmHeight : 13;
    SelectObject(dc, old);
    ReleaseDC(hMainWnd, dc);
    return MulDiv(units, base, 8);
}

// Height of the pages' push buttons in dialog units; the frame's buttons
// match them.
enum { PAGE_BUTTON_UNITS = 16 };

void buildFrame(const PageInfo* pages, int count)
{
    const int dpi = systemDpi();
    hFrameFont = createPageFont(dpi);
    HDC dc = GetDC(hMainWnd);
    SelectObject(dc, hFrameFont);
    ReleaseDC(hMainWnd, dc);

    WizInfo info = {WIZARD_TAB_ID, pages, count, showTabs, hFrameFont, 0, 0, 0};
    hTabWnd = createWizardDialog(hMainWnd, info);
    int w = info.width, h = info.height;

    hQuitButton = makeButton(XLAT("Quit"), FRAME_QUIT_ID);
    hNextButton = makeButton(XLAT("Next >"), FRAME_NEXT_ID);
    hPrevButton = makeButton(XLAT("< Back"), FRAME_BACK_ID);
    // Tab order: the page's controls, then Back, Next and Quit.
    const HWND tabOrder[] = {hPrevButton, hNextButton, hQuitButton};
    for (HWND button : tabOrder)
        SetWindowPos(button, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageA(hMainWnd, DM_SETDEFID, FRAME_NEXT_ID, 0);

    // The layout of the usual scale (96 DPI), its spacing scaled with the
    // DPI and its buttons as high as the pages' buttons. Quit keeps one
    // button's height, centred in the room under the bitmap; the bitmap
    // keeps its size.
    auto px = [dpi](int n) { return MulDiv(n, dpi, 96); };
    const int B = dialogUnitsY(hFrameFont, PAGE_BUTTON_UNITS);
    int W = uibmSplash.getWidth(), H = uibmSplash.getHeight();
    int C = H + px(6) + B > h + px(15) + B ? H + px(6) + B : h + px(15) + B;
    int Q = B;
    const UINT place = SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(hQuitButton, NULL, px(3), (C - Q - px(6)) / 2 - H / 2 + H + px(3), W - px(6), Q, place);
    if (hTabWnd) SetWindowPos(hTabWnd, NULL, W + px(5), px(5), w, h, place);
    int m = W + px(5) + w / 2;
    SetWindowPos(hPrevButton, NULL, m - px(5) - W, h + px(10), W, B, place);
    SetWindowPos(hNextButton, NULL, m + px(5), h + px(10), W, B, place);

    // Window size: as a child of the backdrop, W + w + 10 plus one dialog
    // frame by C plus one dialog frame. The top-level form (no backdrop)
    // has a caption too; it gets the same client area, or the caption would
    // cut off the buttons.
    int width = W + w + px(10) + GetSystemMetrics(SM_CXDLGFRAME);
    int height = C + GetSystemMetrics(SM_CYDLGFRAME);
    if (!hSlideWnd) {
        RECT child = {0, 0, 100, 100}, top = {0, 0, 100, 100};
        AdjustWindowRectEx(&child, kChildFrameStyle, FALSE, WS_EX_CONTROLPARENT);
        AdjustWindowRectEx(&top, kTopFrameStyle, FALSE, WS_EX_CONTROLPARENT);
        width += (top.right - top.left) - (child.right - child.left);
        height += (top.bottom - top.top) - (child.bottom - child.top);
    }
    SetWindowPos(hMainWnd, NULL, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, place);

    if (hTabWnd) setCurTabSel(hTabWnd, 0);
    if (hSlideWnd) {
        ShowWindow(hSlideWnd, SW_SHOWDEFAULT);
        UpdateWindow(hSlideWnd);
    }
    ShowWindow(hMainWnd, SW_SHOWDEFAULT);
    UpdateWindow(hMainWnd);
    InvalidateRect(hMainWnd, NULL, TRUE);
    SetActiveWindow(hRootWnd);
    restoreFrameFocus();
    SetTimer(hMainWnd, FRAME_TIMER_ID, FRAME_TIMER_PERIOD, NULL);
}

int runMessageLoop()
{
    MSG msg;
    memset(&msg, 0, sizeof msg);
    // GetMessageA returns 0 for the quit message and -1 for an error; both end the loop.
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        int cur = IsWindow(hMainWnd) ? (int)GetWindowLongPtrA(hMainWnd, GWLP_USERDATA) : -1;
        if (cur >= 0) {
            // The timers advance only when this loop receives a message. A modal dialog runs a
            // loop of its own, during which this line is not reached.
            wTimer::pollAll();
            // The frame's dialog manager serves the current page's controls
            // too: the pages are control dialogs inside it.
            if (getPageWindow(hTabWnd, cur) && IsDialogMessageA(hMainWnd, &msg)) continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}

// ---- Finish dialog -----------------------------------------------------------------

// The finish dialog itself: 1 when the program may end. One that cannot be
// shown (-1) must not keep the user in.
static int askFinishDialog()
{
    return avDialogBox(hResInstance, MAKEINTRESOURCEA(IDD_FINISH), hMainWnd, doneDlgProc, 0) != 0;
}

int doneDlg()
{
    if (defaultTab == TAB_DIAGNOSE) return 1;
    if (alreadyInstalled && installedState == 0) return 1;
    return askFinishDialog();
}

static void setPicture(HWND dialog, int bitmap)
{
    // LR_SHARED leaves the bitmap to the system, so nothing here has to delete it.
    HANDLE image = LoadImageA(hInstance, MAKEINTRESOURCEA(bitmap), IMAGE_BITMAP, 0, 0,
                              LR_SHARED | LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT);
    if (image) SendDlgItemMessageA(dialog, IDC_F_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)image);
}

// size is the whole buffer with its ending zero, and text that does not fit is cut. With size 8
// and five characters present, two more are added.
static void append(char* buffer, int size, const char* text)
{
    int used = lstrlenA(buffer);
    if (used < size - 1) lstrcpynA(buffer + used, text, size - used);
}

static void startGame()
{
    // The handle is closed before the game starts, so this process no longer keeps the mutex alive
    // by then.
    if (hInstallMutex) {
        CloseHandle(hInstallMutex);
        hInstallMutex = NULL;
    }
    const char* dir = installedDestDir[0] ? installedDestDir : installDir;
    size_t n = strlen(dir);
    char program[SETUP_PATH + 16];
    snprintf(program, sizeof program, "%s%saerovale.exe", dir, n && dir[n - 1] != '\\' ? "\\" : "");
    utilStartProcess(program, "", 0);
}

INT_PTR CALLBACK doneDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        char text[1024];
        char sentence[512];
        text[0] = 0;
        if (installedState == 1) {
            append(text, sizeof text, XLAT("You have successfully installed Aerovale.\n\n"));
            if (installedStartFolder[0])
                xlat_snprintf(sentence, sizeof sentence,
                              XLAT("You can play the game by selecting \"Aerovale\" from the \"Start/Programs/%s\" menu."),
                              installedStartFolder);
            else
                xlat_snprintf(sentence, sizeof sentence,
                              XLAT("You can play the game by running \"Aerovale\" from the \"%s\" directory."),
                              installedDestDir);
            append(text, sizeof text, sentence);
            if (rebootRequired) {
                append(text, sizeof text,
                       XLAT("\n\nHowever, due to the installation of Microsoft's DirectX drivers, you will have to reboot your computer before you can play the game. You should close all other applications before you do this."));
                SetDlgItemTextA(dialog, IDC_F_FIRST, XLAT("Reboot Now"));
                SetDlgItemTextA(dialog, IDC_F_SECOND, XLAT("I'll reboot later"));
            } else {
                SetDlgItemTextA(dialog, IDC_F_FIRST, XLAT("OK"));
                SetDlgItemTextA(dialog, IDC_F_SECOND, XLAT("Play Now"));
            }
            ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
            setPicture(dialog, IDB_SUCCESS);
        } else {
            setPicture(dialog, IDB_FAILURE);
            append(text, sizeof text, XLAT("Aerovale did NOT install successfully."));
            if (installFailureText[0]) {
                append(text, sizeof text, "\n\n");
                append(text, sizeof text, installFailureText);
            }
            SetDlgItemTextA(dialog, IDC_F_FIRST, XLAT("Quit Anyway"));
            SetDlgItemTextA(dialog, IDCANCEL, XLAT("Back to Install"));
            ShowWindow(GetDlgItem(dialog, IDC_F_SECOND), SW_HIDE);
        }
        SetDlgItemTextA(dialog, IDC_F_TEXT, text);
        // Enter presses the first button, Esc the cancel button (or the
        // close box, where it is hidden).
        SetFocus(GetDlgItem(dialog, IDC_F_FIRST));
        return FALSE;
    }
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case IDC_F_FIRST:
            if (rebootRequired) utilRebootSystem();
            EndDialog(dialog, 1);
            break;
        case IDC_F_SECOND:
            EndDialog(dialog, 1);
            if (!rebootRequired) startGame();
            break;
        case IDCANCEL:
            EndDialog(dialog, 0);
            break;
        }
    }
    return FALSE;
}
