// A device-independent bitmap held together with a memory device context
// that has it selected and a logical palette built from its colour table, so
// that a window can paint it with one block transfer and realise its palette.
#pragma once
#include <windows.h>

class UiBitmap {
public:
    UiBitmap();
    UiBitmap(HINSTANCE module, LPCSTR name);
    ~UiBitmap();
    UiBitmap(const UiBitmap&) = delete;
    UiBitmap& operator=(const UiBitmap&) = delete;

    int isLoaded() const { return image != NULL; }
    // 1 when the bitmap (a resource name or MAKEINTRESOURCE number) was
    // loaded; 0 for a missing or compressed one, which leaves the object
    // empty. The object must be empty.
    int loadResource(HINSTANCE module, LPCSTR name);
    // The same for a .bmp file.
    int loadFile(const char* path);

    int getWidth() const { return dib.dsBm.bmWidth; }
    int getHeight() const { return dib.dsBm.bmHeight; }
    void* getBits() const { return dib.dsBm.bmBits; }
    HPALETTE getPalette() const { return palette; }
    HDC getDC() const { return dc; }

    HBITMAP image;
    HPALETTE palette;
    HDC dc;
    DIBSECTION dib;

private:
    int finishLoad(HANDLE loaded);
    HGDIOBJ oldBitmap;
    HPALETTE oldPalette;
};
