/*
 * Loads an uncompressed bitmap from a resource or a file and keeps it selected in a memory device
 * context, with a palette made from its colour table. Both loaders check the stored header first,
 * then pass the image handle to finishLoad, which owns it from there on. A refused image leaves
 * the object empty, and the destructor undoes the selections before it deletes anything.
 */
#include "setup/UiBitmap.h"
#include <string.h>
#include "o/zassert.h"

UiBitmap::UiBitmap() : image(NULL), palette(NULL), dc(NULL), oldBitmap(NULL), oldPalette(NULL)
{
    memset(&dib, 0, sizeof dib);
}

UiBitmap::UiBitmap(HINSTANCE module, LPCSTR name) : UiBitmap()
{
    loadResource(module, name);
}

UiBitmap::~UiBitmap()
{
    if (dc) {
        // GDI does not delete a bitmap or palette that is still selected into a device context, so
        // the old objects go back in first.
        if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
        if (oldBitmap) SelectObject(dc, oldBitmap);
        DeleteDC(dc);
    }
    if (palette) DeleteObject(palette);
    if (image) DeleteObject(image);
    image = NULL;
    palette = NULL;
    dc = NULL;
    memset(&dib, 0, sizeof dib);
}

// The compression of the stored bitmap. A DIB section made from a
// run-length-compressed bitmap is already expanded, so the source's header is
// the one to look at. -1 when the source cannot be read.
static long resourceCompression(HINSTANCE module, LPCSTR name)
{
    HRSRC found = FindResourceA(module, name, (LPCSTR)RT_BITMAP);
    if (!found || SizeofResource(module, found) < sizeof(BITMAPINFOHEADER)) return -1;
    HGLOBAL data = LoadResource(module, found);
    const BITMAPINFOHEADER* header = data ? (const BITMAPINFOHEADER*)LockResource(data) : NULL;
    if (!header) return -1;
    // A header smaller than BITMAPINFOHEADER, such as the 12-byte core header, has no compression
    // field and counts as uncompressed.
    return header->biSize >= sizeof(BITMAPINFOHEADER) ? (long)header->biCompression : (long)BI_RGB;
}

static long fileCompression(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return -1;
    unsigned char head[sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)];
    DWORD got = 0;
    BOOL ok = ReadFile(file, head, sizeof head, &got, NULL);
    CloseHandle(file);
    // The file header and the size field are the least that is needed, 14 + 4 = 18 bytes. What a
    // short file lacks of the info header stays zero.
    if (!ok || got < sizeof(BITMAPFILEHEADER) + sizeof(DWORD)) return -1;
    BITMAPINFOHEADER info;
    memset(&info, 0, sizeof info);
    memcpy(&info, head + sizeof(BITMAPFILEHEADER), got - sizeof(BITMAPFILEHEADER));
    return info.biSize >= sizeof(BITMAPINFOHEADER) ? (long)info.biCompression : (long)BI_RGB;
}

int UiBitmap::loadResource(HINSTANCE module, LPCSTR name)
{
    HANDLE hImage = image;
    ZASSERT(hImage == NULL);
    if (image) return 0;
    // A source that cannot be read gives -1, which differs from BI_RGB and so is refused here too.
    if (resourceCompression(module, name) != BI_RGB) return 0;
    return finishLoad(LoadImageA(module, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

int UiBitmap::loadFile(const char* path)
{
    HANDLE hImage = image;
    ZASSERT(hImage == NULL);
    if (image) return 0;
    if (!path || fileCompression(path) != BI_RGB) return 0;
    return finishLoad(LoadImageA(NULL, path, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE));
}

int UiBitmap::finishLoad(HANDLE loaded)
{
    if (!loaded) return 0;
    image = (HBITMAP)loaded;
    memset(&dib, 0, sizeof dib);
    // The loaded section is checked as well, and the handle is deleted on refusal because no
    // caller keeps it.
    if (GetObjectA(image, sizeof dib, &dib) == 0 || dib.dsBmih.biCompression != BI_RGB) {
        DeleteObject(image);
        image = NULL;
        memset(&dib, 0, sizeof dib);
        return 0;
    }

    dc = CreateCompatibleDC(NULL);
    // GetDIBColorTable below reads the table of the bitmap selected in dc, so this has to come
    // first.
    oldBitmap = SelectObject(dc, image);

    int colours = (int)dib.dsBmih.biClrUsed;
    int bits = dib.dsBmih.biBitCount;
    // Zero colours used means the full table for the depth: 4 bits give 16 and 8 bits give 256. At
    // 16 bits and above it stays zero, and no palette is made.
    if (colours == 0 && bits < 16) colours = 1 << bits;
    if (colours > 256) colours = 256;  // a DIB's colour table holds at most 256 entries
    if (colours > 0) {
        RGBQUAD* table = new RGBQUAD[colours];
        int got = (int)GetDIBColorTable(dc, 0, colours, table);
        // LOGPALETTE already contains one entry, so this allocates one more than needed.
        LOGPALETTE* lp = (LOGPALETTE*)new char[sizeof(LOGPALETTE) + colours * sizeof(PALETTEENTRY)];
        lp->palVersion = 0x300;
        lp->palNumEntries = (WORD)colours;
        for (int i = 0; i < colours; i++) {
            // Entries that the colour table did not supply become black instead of being read from
            // uninitialised memory.
            RGBQUAD q = i < got ? table[i] : RGBQUAD{0, 0, 0, 0};
            lp->palPalEntry[i].peRed = q.rgbRed;
            lp->palPalEntry[i].peGreen = q.rgbGreen;
            lp->palPalEntry[i].peBlue = q.rgbBlue;
            lp->palPalEntry[i].peFlags = PC_NOCOLLAPSE;
        }
        palette = CreatePalette(lp);
        delete[] (char*)lp;
        delete[] table;
        if (palette) oldPalette = SelectPalette(dc, palette, FALSE);
    }
    return 1;
}
