/* Zelwerk3 - the GDI subset the library draws through.
 *
 * On Windows this is <windows.h>.  Everywhere else it declares the types,
 * constants and calls that the effects use, implemented by the library's own
 * in-memory device layer, plus three hooks that exist only there.
 */
#ifndef ZELWERK3_GDI_H
#define ZELWERK3_GDI_H

#ifdef _WIN32
#include <windows.h>
#else

#include <stdint.h>

#if defined(ZELWERK3_BUILDING)
#define ZELGDI_EXPORT __attribute__((visibility("default")))
#else
#define ZELGDI_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef DWORD COLORREF;
typedef void *HANDLE;
typedef void *HGDIOBJ;
typedef struct HDC__ *HDC;
typedef struct HBITMAP__ *HBITMAP;
typedef struct HWND__ *HWND;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Raster operations (ternary codes). */
#define SRCCOPY 0x00CC0020u
#define SRCAND 0x008800C6u
#define SRCPAINT 0x00EE0086u

#define DIB_RGB_COLORS 0u
#define BI_RGB 0u
#define MB_OK 0x00000000u
#define IDOK 1

/* Stretch modes. */
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

#define CLR_INVALID 0xFFFFFFFFu

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void *bmBits;
} BITMAP;

ZELGDI_EXPORT HDC GetDC(HWND window);
ZELGDI_EXPORT int ReleaseDC(HWND window, HDC dc);
ZELGDI_EXPORT HDC CreateCompatibleDC(HDC dc);
ZELGDI_EXPORT HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
ZELGDI_EXPORT HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage,
                                       void **bits, HANDLE section, DWORD offset);
ZELGDI_EXPORT HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
ZELGDI_EXPORT BOOL DeleteObject(HGDIOBJ object);
ZELGDI_EXPORT BOOL DeleteDC(HDC dc);
ZELGDI_EXPORT int GetObjectA(HANDLE object, int size, void *out);
ZELGDI_EXPORT BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src,
                          int xSrc, int ySrc, DWORD rop);
ZELGDI_EXPORT BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src,
                              int xSrc, int ySrc, int srcWidth, int srcHeight, DWORD rop);
ZELGDI_EXPORT int SetStretchBltMode(HDC dc, int mode);
ZELGDI_EXPORT int GetStretchBltMode(HDC dc);
ZELGDI_EXPORT int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void *bits,
                            BITMAPINFO *info, UINT usage);
ZELGDI_EXPORT int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void *bits,
                            const BITMAPINFO *info, UINT usage);
ZELGDI_EXPORT int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSrc,
                                    int ySrc, UINT start, UINT lines, const void *bits,
                                    const BITMAPINFO *info, UINT usage);
ZELGDI_EXPORT COLORREF GetPixel(HDC dc, int x, int y);
ZELGDI_EXPORT COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
ZELGDI_EXPORT int MessageBoxA(HWND owner, const char *text, const char *caption, UINT type);
ZELGDI_EXPORT DWORD GetTickCount(void);

/* Device-layer hooks (not on Windows). */

/* Replaces the millisecond tick source of GetTickCount; null restores the
 * monotonic clock. */
ZELGDI_EXPORT void ZelGdiSetTickSource(uint32_t (*source)(void));
/* Receives the text and caption of every MessageBoxA; null restores the
 * default, which prints the notice to standard error. */
ZELGDI_EXPORT void ZelGdiSetNoticeSink(void (*sink)(const char *text, const char *caption));
/* Number of DCs and bitmaps currently alive, stock objects excluded. */
ZELGDI_EXPORT int ZelGdiLiveObjects(void);

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */
#endif /* ZELWERK3_GDI_H */
