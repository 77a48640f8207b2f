/* Zelwerk3 - bitmap effects for programs that draw through GDI device contexts.
 *
 * Colours called "key" or "colour" are pixel words (red in bits 16-23, blue in
 * bits 0-7) unless the export's comment says COLORREF (red in bits 0-7).
 * Every effect returns 0 whether or not it drew, unless its comment says
 * otherwise.
 */
#ifndef ZELWERK3_H
#define ZELWERK3_H

#include <stdint.h>

#include "zelwerk3/gdi.h"

#define ZELWERK3_VERSION_MAJOR 1
#define ZELWERK3_VERSION_MINOR 0
#define ZELWERK3_VERSION_PATCH 0
/* Nothing derives this string from the three numbers above, so a version change has to edit both. */
#define ZELWERK3_VERSION "1.0.0"

#if defined(_WIN32)
/* Under __stdcall on 32-bit Windows the callee pops its arguments. A function pointer to an export
   must therefore carry ZELAPI too, or the stack ends up unbalanced. */
#define ZELAPI __stdcall
#if defined(ZELWERK3_BUILDING)
#define ZELWERK3_EXPORT
#else
/* For clients only. The macro is empty while the library itself is compiled, because a function
   declared dllimport must not be defined there. */
#define ZELWERK3_EXPORT __declspec(dllimport)
#endif
#else
#define ZELAPI
#if defined(ZELWERK3_BUILDING)
/* Keeps the exports visible even when the library is compiled with hidden default visibility. */
#define ZELWERK3_EXPORT __attribute__((visibility("default")))
#else
#define ZELWERK3_EXPORT
#endif
#endif

/* Common effect flags. */
#define EFF_COLORKEY 0x1u
/* The mosaic inverts before it tests the key, so the key names the inverted colour: source
   0xFF00FF becomes 0x00FF00 and is skipped when the key is 0x00FF00. */
#define EFF_INVERTSRC 0x100u
/* The mosaic kernels test EFF_INVERTSRC but not this bit. */
#define EFF_INVERTDEST 0x200u
#define EFF_REVERSEMASK 0x400u
#define EFF_GREYSRC 0x1000u
#define EFF_GREYDEST 0x2000u
/* In the mosaic the grid stays anchored to the source, so a short last block changes sides. With
   width 10 and block 4, source columns 8-9 land on destination columns 0-1 and columns 0-3 on 6-9. */
#define EFF_MIRRORX 0x40000u
/* The mosaic applies this when it picks the source row, before rounding down to the block's first
   row, so the blocks keep their source anchoring here as well. */
#define EFF_MIRRORY 0x80000u
/* Flags of single effects. */
#define EFF_ROTATE_SMOOTH 0x2u
#define EFF_CHROME_TRIANGLE 0x4u
/* The four relief directions are separate bits rather than one numbered choice, so a caller can
   pass none or several and the kernel has to cope with each combination. */
#define EFF_RELIEF_BELOW_ABOVE 0x10u
#define EFF_RELIEF_ABOVE_BELOW 0x20u
#define EFF_RELIEF_LEFT_RIGHT 0x40u
#define EFF_RELIEF_RIGHT_LEFT 0x80u
#define EFF_FLIP_TURN 0x10000u
/* The EFF_ values are disjoint bits, so one flags word can combine them. A new flag needs a bit of
   its own; below EFF_MIRRORY this list leaves 0x8, 0x800, 0x4000 and 0x8000 free. */
#define EFF_FLIP_SWAPSIZE 0x20000u
/* Timing flags. */
#define TIME_RESTART 1u
/* The restart and reset flags all have the value 1, which is also EFF_COLORKEY. Only the function
   called gives the bit its meaning, so timing and effect flags must not be mixed. */
#define TIMER_RESET 1u
#define COUNTER_RESET 1u
/* A separate bit from COUNTER_RESET, so both can be passed together as 3. */
#define COUNTER_STEP 2u

#ifdef __cplusplus
extern "C" {
#endif

/* A caller-owned snapshot of a rectangle as 32-bit bottom-up pixel words. */
typedef struct Picture {
  /* Rows of 32-bit words need no padding, so a 100 x 50 picture takes 5000 words, or 20000 bytes.
     Being bottom-up, the first word is the bottom-left pixel. */
  int32_t width, height, bitCount;
  BITMAPINFO *header;
  uint32_t *pixels;
} Picture;

/* A caller-owned sprite: a data image and a mask image in memory DCs. */
typedef struct FastMask {
  int32_t width, height;
  HDC dataDC, maskDC;
  /* GDI does not let a bitmap be deleted while it is selected into a DC. The objects that
     SelectObject displaced are needed to free the sprite's own bitmaps properly. */
  HGDIOBJ dataOldBitmap, maskOldBitmap;
  uint32_t flags;
} FastMask;

/* ---- Compositing ---------------------------------------------------- */
ZELWERK3_EXPORT int32_t ZELAPI ZelAlphaBlend(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                             int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                             int32_t alpha, uint32_t key, uint32_t flags);
/* Returns -1 when the bitmap cannot be queried. */
ZELWERK3_EXPORT int32_t ZELAPI ZelBlendIn(HDC dest, int32_t xDest, int32_t yDest, HDC src,
                                          HBITMAP bitmap, int32_t alpha, uint32_t key,
                                          int32_t keyOn);
/* Three DCs with an origin each but a single size, so image, mask and destination areas correspond
   pixel for pixel. */
ZELWERK3_EXPORT int32_t ZELAPI ZelAlphaMask(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                            int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                            HDC mask, int32_t xMask, int32_t yMask, uint32_t key,
                                            uint32_t flags);
/* Same argument list as ZelCreateFastData. The key is given here and not to ZelFastMask, so a
   different key means building the images again. */
ZELWERK3_EXPORT int32_t ZELAPI ZelCreateFastMask(HDC dest, int32_t xDest, int32_t yDest,
                                                 int32_t width, int32_t height, HDC src,
                                                 int32_t xSrc, int32_t ySrc, uint32_t key,
                                                 uint32_t flags);
ZELWERK3_EXPORT int32_t ZELAPI ZelCreateFastData(HDC dest, int32_t xDest, int32_t yDest,
                                                 int32_t width, int32_t height, HDC src,
                                                 int32_t xSrc, int32_t ySrc, uint32_t key,
                                                 uint32_t flags);
/* Takes the data and mask images from separate DCs. Both have to come from the same source
   rectangle for their pixels to line up. */
ZELWERK3_EXPORT int32_t ZELAPI ZelFastMask(HDC dest, int32_t x, int32_t y, int32_t width,
                                           int32_t height, HDC data, int32_t xData, int32_t yData,
                                           HDC mask, int32_t xMask, int32_t yMask, uint32_t flags);
/* The result is a snapshot, so later drawing on the DC does not change it. The caller owns it and
   hands it back through ZelxDeletePicture. */
ZELWERK3_EXPORT Picture *ZELAPI ZelxCreatePicture(HDC dc, int32_t x, int32_t y, int32_t width,
                                                  int32_t height);
/* There is no size argument; the dimensions come from templ, which is const and stays the
   caller's. The new picture needs its own ZelxDeletePicture. */
ZELWERK3_EXPORT Picture *ZELAPI ZelxCreateCompatiblePicture(const Picture *templ, HDC dc,
                                                            int32_t x, int32_t y);
/* The counterpart of both picture creators. Do not use the pointer, its header or its pixels
   afterwards. */
ZELWERK3_EXPORT int32_t ZELAPI ZelxDeletePicture(Picture *picture);
ZELWERK3_EXPORT int32_t ZELAPI ZelxPictureWidth(const Picture *picture);
ZELWERK3_EXPORT int32_t ZELAPI ZelxPictureHeight(const Picture *picture);
ZELWERK3_EXPORT int32_t ZELAPI ZelxBlendPicture(HDC dest, int32_t xDest, int32_t yDest,
                                                const Picture *picture, int32_t alpha,
                                                uint32_t key, uint32_t flags);
/* Both inputs are const; output is the one picture this call may modify, and the caller has to
   supply it. */
ZELWERK3_EXPORT int32_t ZELAPI ZelxBlendPictures(HDC dest, int32_t xDest, int32_t yDest,
                                                 const Picture *first, const Picture *second,
                                                 Picture *output, int32_t alpha);
/* Source and mask sizes are separate arguments, unlike in ZelCreateFastMask, which has one size
   for both. Release the result with ZelxDeleteMask. */
ZELWERK3_EXPORT FastMask *ZELAPI ZelxCreateFastMask(HDC src, int32_t xSrc, int32_t ySrc,
                                                    int32_t srcWidth, int32_t srcHeight,
                                                    int32_t maskWidth, int32_t maskHeight,
                                                    uint32_t key, uint32_t flags);
/* Size and flags are not passed, as FastMask has fields for them. The mask is const, so one sprite
   can be drawn many times. */
ZELWERK3_EXPORT int32_t ZELAPI ZelxFastMask(HDC dest, int32_t x, int32_t y, const FastMask *mask,
                                            int32_t unused);
ZELWERK3_EXPORT int32_t ZELAPI ZelxDeleteMask(FastMask *mask);
/* The three unused arguments sit before key and flags. They must still be passed, or the last two
   land in the wrong places. */
ZELWERK3_EXPORT int32_t ZELAPI ZelDraw(HDC dest, int32_t xDest, int32_t yDest, int32_t destWidth,
                                       int32_t destHeight, HDC src, int32_t xSrc, int32_t ySrc,
                                       int32_t srcWidth, int32_t srcHeight, int32_t unused1,
                                       int32_t unused2, int32_t unused3, uint32_t key,
                                       uint32_t flags);
/* Takes a box size and a source size, but no key or flags, so a caller cannot ask for keying or
   mirroring here. */
ZELWERK3_EXPORT int32_t ZELAPI ZelDrawPreview(HDC dest, int32_t xDest, int32_t yDest,
                                              int32_t boxWidth, int32_t boxHeight, HDC src,
                                              int32_t xSrc, int32_t ySrc, int32_t srcWidth,
                                              int32_t srcHeight, int32_t unused);

/* ---- Colour filters ------------------------------------------------- */
ZELWERK3_EXPORT int32_t ZELAPI ZelInvert(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                         int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                         uint32_t key, uint32_t flags);
ZELWERK3_EXPORT int32_t ZELAPI ZelGreyScale(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                            int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                            uint32_t key, uint32_t flags);
/* The threshold stands where the neighbouring filters take their key, and the next argument is
   unused, so there is no key colour to pass. */
ZELWERK3_EXPORT int32_t ZELAPI ZelMonochrome(HDC dest, int32_t xDest, int32_t yDest,
                                             int32_t width, int32_t height, HDC src, int32_t xSrc,
                                             int32_t ySrc, uint32_t threshold, uint32_t unused,
                                             uint32_t flags);
/* Key in COLORREF order.  Returns -1 when the source bitmap cannot be
 * queried, 0 when it cannot be read, else the rows read. */
ZELWERK3_EXPORT int32_t ZELAPI ZelBrightness(HDC destDC, HBITMAP destBitmap, HDC srcDC,
                                             HBITMAP srcBitmap, int32_t amount, uint32_t key,
                                             uint32_t flags);
ZELWERK3_EXPORT int32_t ZELAPI ZelChrome(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                         int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                         int32_t level, uint32_t key, uint32_t flags);
ZELWERK3_EXPORT int32_t ZELAPI ZelHSL(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                      int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                      float hue, float saturation, float lightness, uint32_t key,
                                      uint32_t flags);
/* The five offset and scale arguments after hue and saturation are all floats; swapping two of
   them still compiles, so check their order at each call. */
ZELWERK3_EXPORT int32_t ZELAPI ZelHSLRGB(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                         int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                         float hue, float saturation, float offset0, float offset1,
                                         float offset2, float scale0, float scale1, float scale2,
                                         uint32_t key, uint32_t flags);

/* ---- Neighbourhood filters ------------------------------------------ */
/* Key in COLORREF order.  Returns -1 when the source bitmap cannot be
 * queried, else the rows read. */
ZELWERK3_EXPORT int32_t ZELAPI ZelBlur(HDC destDC, HBITMAP destBitmap, HDC srcDC,
                                       HBITMAP srcBitmap, int32_t unused, uint32_t key,
                                       uint32_t flags);
/* Colour comes before key and both are uint32_t, so a swap goes unnoticed by the compiler. Both
   are pixel words: red is 0xFF0000, whereas the COLORREF for red is 0x0000FF. */
ZELWERK3_EXPORT int32_t ZELAPI ZelOutline(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                          int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                          uint32_t colour, uint32_t key, uint32_t flags);
ZELWERK3_EXPORT int32_t ZELAPI ZelRelief(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                         int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                         int32_t enable, uint32_t key, uint32_t flags);
ZELWERK3_EXPORT int32_t ZELAPI ZelBumpMap(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                          int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                          uint32_t key, uint32_t flags);
/* A block size below 1 counts as 1, and a width or height of 0 or less returns before any DC is
   touched. With width 10 and block 4 the columns split into 0-3, 4-7 and 8-9. Block colours have a
   clear top byte, so a key with any of bits 24-31 set matches nothing and every block is drawn. */
ZELWERK3_EXPORT int32_t ZELAPI ZelMosaic(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                         int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                         int32_t block, uint32_t key, uint32_t flags);

/* ---- Geometric transforms ------------------------------------------- */
ZELWERK3_EXPORT int32_t ZELAPI ZelFlip(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                       int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                       uint32_t key, uint32_t flags);
/* Key in COLORREF order; (xCentre, yCentre) is the centre of the result. */
ZELWERK3_EXPORT int32_t ZELAPI ZelRotate(HDC dest, int32_t xCentre, int32_t yCentre,
                                         int32_t width, int32_t height, HDC src, int32_t xSrc,
                                         int32_t ySrc, double angle, uint32_t key, uint32_t flags);
/* Returns -1 when the bitmap cannot be queried. */
ZELWERK3_EXPORT int32_t ZELAPI ZelRotate2(HDC dest, int32_t xCentre, int32_t yCentre, HDC src,
                                          HBITMAP bitmap, double angle, uint32_t key,
                                          uint32_t flags);
/* Source and destination sizes are separate, unlike in ZelFlip, which takes one width and height. */
ZELWERK3_EXPORT int32_t ZELAPI ZelScale(HDC dest, int32_t xDest, int32_t yDest, int32_t destWidth,
                                        int32_t destHeight, HDC src, int32_t xSrc, int32_t ySrc,
                                        int32_t srcWidth, int32_t srcHeight, uint32_t key,
                                        uint32_t flags);

/* ---- Animated effects ----------------------------------------------- */
ZELWERK3_EXPORT int32_t ZELAPI ZelWave(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                       int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                       int32_t period, int32_t amplitude, float phase,
                                       double amplitudeAngle, uint32_t key, uint32_t flags);
/* Frequency and phase are integers here, while ZelWave takes its phase as a float. */
ZELWERK3_EXPORT int32_t ZELAPI ZelShift(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                        int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                        int32_t frequency, int32_t phase, uint32_t key,
                                        uint32_t flags);
ZELWERK3_EXPORT int32_t ZELAPI ZelPsycho(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                         int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
                                         int32_t frequency, int32_t phase, int32_t pattern,
                                         uint32_t key, uint32_t flags);

/* ---- Timing --------------------------------------------------------- */
ZELWERK3_EXPORT uint32_t ZELAPI ZelTime(uint32_t flags);
/* The signature has no handle, so a caller cannot name one timer among several. */
ZELWERK3_EXPORT uint32_t ZELAPI ZelTimer(uint32_t interval, uint32_t flags);
/* The unsigned result is the value itself, not the 0 that the drawing effects return. */
ZELWERK3_EXPORT uint32_t ZELAPI ZelCounter(uint32_t flags);

/* ---- Probe ---------------------------------------------------------- */
ZELWERK3_EXPORT int32_t ZELAPI ZelVar(void);

#ifdef __cplusplus
}
#endif

#endif /* ZELWERK3_H */
