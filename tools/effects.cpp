/*
 * Keeps a table of picture effects, in which each entry ties a command name, its parameters and
 * the flags it accepts to a lambda that calls the drawing exports. Effects() builds the table once
 * and FindEffect looks an entry up by name. ParseParams then checks the option list against that
 * entry and fills a Values, which has to happen before the lambda runs. The lambda goes through
 * Draw, which wraps destination and input in Canvas objects, makes the call and leaves the picture
 * in job.result. Lambdas fetch values by name, so those names must match the entry's parameter
 * list.
 */
#include "tools/effects.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "tools/canvas.h"
#include "zelwerk3/zelwerk3.h"

namespace zwtool {
namespace {

constexpr double kIntMax = 2147483647.0;

// The range goes below zero so that a source can start left of or above the destination.
Param X() { return {"x", Kind::Int, 0, -kMaxSide, kMaxSide, "destination x of the top-left corner"}; }
Param Y() { return {"y", Kind::Int, 0, -kMaxSide, kMaxSide, "destination y of the top-left corner"}; }
// The name "key" matters, because ParseParams sets keyGiven when it meets it. Kind::Pixel leaves
// the colour as 0xRRGGBB; exports that compare in COLORREF order need Kind::ColorRef, for which
// ParseParams swaps red and blue.
Param Key(Kind kind = Kind::Pixel) {
  return {"key", kind, 0, 0, 0xFFFFFF, "transparent colour #RRGGBB (turns the colour key on)"};
}
Param Alpha() { return {"alpha", Kind::Int, 128, 0, 255, "opacity of the source, 0..255"}; }

// The destination a rectangle effect draws on: the --over picture when
// given, else a copy of the input; `w` x `h` of black when the effect needs
// another size than the input has.
std::unique_ptr<Canvas> Destination(const Job &job, int32_t w, int32_t h) {
  // The --over picture wins whatever size the effect asked for, so the result then has that
  // picture's size and not w x h.
  if (job.over != nullptr) return std::make_unique<Canvas>(*job.over);
  // Starting from a copy means that pixels the effect leaves alone still show the input. With any
  // other size there is nothing matching to copy, and a fresh Canvas is already zeroed, which is
  // black.
  if (w == job.input->width && h == job.input->height) return std::make_unique<Canvas>(*job.input);
  return std::make_unique<Canvas>(w, h);
}

// Runs `call` on a destination and the input as source, keeping the result.
std::string Draw(Job &job, int32_t w, int32_t h,
                 const std::function<void(Canvas &dest, Canvas &src, const Values &v)> &call) {
  // The source is a surface of its own even when the destination is also a copy of the input, so
  // writing to one cannot change what is still to be read from the other.
  Canvas src(*job.input);
  auto dest = Destination(job, w, h);
  // A Canvas is not ok when a side lies outside 1..kMaxSide or GDI could not make the surface.
  // Testing here lets the lambdas use the DCs and bitmaps of both without checks. The message
  // returns before job.result is touched.
  if (!src.ok() || !dest->ok()) return "cannot make drawing surfaces of this size";
  call(*dest, src, job.values);
  // Store copies the pixels out, which has to happen before dest is destroyed at the end of this
  // function.
  job.result = dest->Store();
  return "";
}

// For effects whose output is as large as the input. Without --over the sizes match, so
// Destination hands out a copy of the input and not a black canvas.
std::string DrawSame(Job &job, const std::function<void(Canvas &, Canvas &, const Values &)> &call) {
  return Draw(job, job.input->width, job.input->height, call);
}

// The key's value cannot tell whether a key was given, since its default 0 is also the valid
// colour black. keyGiven carries that fact, so --key #000000 still turns the key on.
uint32_t KeyFlag(const Values &v) { return v.keyGiven ? EFF_COLORKEY : 0u; }
uint32_t Flags(const Values &v) { return v.flags | KeyFlag(v); }

// Fills the table in the order the entries are written here. The inner lambdas capture by
// reference, the size variables w and h included; that holds because Draw runs the callable before
// it returns and does not keep it. A new entry must list each parameter its lambda reads, and each
// flag it wants to allow, or ParseParams will refuse the option.
std::vector<Effect> Build() {
  std::vector<Effect> e;
  const std::vector<std::string> common = {"invertsrc", "invertdest", "greysrc", "greydest", "mirrorx", "mirrory"};

  e.push_back({"alphablend", "ZelAlphaBlend", "blends the input over the destination with one alpha",
               {X(), Y(), Alpha(), Key()}, common, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelAlphaBlend(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0,
                                 v.Int("alpha"), v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"blendin", "ZelBlendIn", "blends the whole input bitmap over the destination",
               {X(), Y(), Alpha(), Key()}, {}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   // This export takes the whole bitmap and a plain 1 or 0 for the key in place of
                   // a flag word, so keyGiven is passed directly and Flags is not used.
                   ZelBlendIn(d.dc(), v.Int("x"), v.Int("y"), s.dc(), s.bitmap(), v.Int("alpha"),
                              v.Colour("key"), v.keyGiven ? 1 : 0);
                 });
               }});
  e.push_back({"alphamask", "ZelAlphaMask", "blends the input with a per-pixel alpha from --mask (its blue channel)",
               {X(), Y(), Key()}, {"invertsrc", "invertdest", "reversemask", "greysrc", "greydest", "mirrorx", "mirrory"},
               Extra::Mask, true, [](Job &j) {
                 // j.mask is dereferenced without a test, so the caller must have loaded the mask
                 // for an entry marked Extra::Mask. The surface is made out here so that it
                 // outlives the inner lambda that refers to it.
                 Canvas m(*j.mask);
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelAlphaMask(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0, m.dc(), 0,
                                0, v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"createfastmask", "ZelCreateFastMask", "draws the black-and-white mask of a keyed sprite",
               {X(), Y(), Key()}, {"reversemask", "mirrorx", "mirrory"}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelCreateFastMask(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0,
                                     v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"createfastdata", "ZelCreateFastData", "draws the data image of a keyed sprite",
               {X(), Y(), Key()}, {"reversemask", "invertsrc", "greysrc", "mirrorx", "mirrory"}, Extra::None, true,
               [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelCreateFastData(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0,
                                     v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"fastmask", "ZelFastMask", "draws the input (a data image) through --mask (a mask image)",
               {X(), Y()}, {"reversemask"}, Extra::Mask, true, [](Job &j) {
                 Canvas m(*j.mask);
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   // The entry has no key parameter, so keyGiven stays false and Flags(v) can only
                   // be 0 or the reversemask bit. What shows through is decided by the mask
                   // picture.
                   ZelFastMask(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0, m.dc(), 0, 0,
                               Flags(v));
                 });
               }});
  e.push_back({"blendpicture", "ZelxBlendPicture", "snapshots the input as a picture and blends it over the destination",
               {X(), Y(), Alpha(), Key()}, {}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   Picture *p = ZelxCreatePicture(s.dc(), 0, 0, s.width(), s.height());
                   ZelxBlendPicture(d.dc(), v.Int("x"), v.Int("y"), p, v.Int("alpha"), v.Colour("key"), Flags(v));
                   // The snapshot belongs to this lambda. The blend has already been drawn into d,
                   // so the picture can go before d is stored.
                   ZelxDeletePicture(p);
                 });
               }});
  e.push_back({"blendpictures", "ZelxBlendPictures", "blends two pictures (--over the base, the input on top) into a third",
               {X(), Y(), Alpha()}, {}, Extra::Over, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   // The base is captured from the destination at x, y with the source's size, the
                   // same place the blend is drawn to. It has to be taken before ZelxBlendPictures
                   // writes there, or the base would already contain the result.
                   Picture *first = ZelxCreatePicture(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height());
                   Picture *second = ZelxCreatePicture(s.dc(), 0, 0, s.width(), s.height());
                   Picture *out = ZelxCreateCompatiblePicture(second, s.dc(), 0, 0);
                   ZelxBlendPictures(d.dc(), v.Int("x"), v.Int("y"), first, second, out, v.Int("alpha"));
                   ZelxDeletePicture(out);
                   ZelxDeletePicture(second);
                   ZelxDeletePicture(first);
                 });
               }});
  e.push_back({"xfastmask", "ZelxFastMask", "makes a fast-mask object of the keyed input (optionally scaled) and draws it",
               {X(), Y(), Key(), {"width", Kind::Int, 0, 0, kMaxSide, "sprite width, 0 = the input's"},
                {"height", Kind::Int, 0, 0, kMaxSide, "sprite height, 0 = the input's"}},
               {"invertsrc", "reversemask", "greysrc", "mirrorx", "mirrory"}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   // Width and height go to the export as given, 0 included, whereas the draw
                   // entry replaces 0 itself. Key and flags are applied at this point, while the
                   // object is made.
                   FastMask *m = ZelxCreateFastMask(s.dc(), 0, 0, s.width(), s.height(), v.Int("width"),
                                                    v.Int("height"), v.Colour("key"), Flags(v));
                   // With no mask object there is nothing to draw or delete, and the destination
                   // stays as Destination made it.
                   if (m == nullptr) return;
                   ZelxFastMask(d.dc(), v.Int("x"), v.Int("y"), m, 0);
                   ZelxDeleteMask(m);
                 });
               }});
  e.push_back({"draw", "ZelDraw", "copies the input stretched to --width x --height, keyed",
               {X(), Y(), {"width", Kind::Int, 0, 0, kMaxSide, "destination width, 0 = the input's"},
                {"height", Kind::Int, 0, 0, kMaxSide, "destination height, 0 = the input's"}, Key()},
               {}, Extra::None, true, [](Job &j) {
                 // Each side falls back to the input's on its own: a 100 x 50 input with only
                 // --width 200 gives 200 x 50, stretched sideways. The size is settled before Draw
                 // is called because it also sets the size of the canvas.
                 const int32_t w = j.values.Int("width") ? j.values.Int("width") : j.input->width;
                 const int32_t h = j.values.Int("height") ? j.values.Int("height") : j.input->height;
                 return Draw(j, w, h, [&](Canvas &d, Canvas &s, const Values &v) {
                   // The first size is the target rectangle and the second the source rectangle,
                   // and their ratio is the stretch. Without --over the canvas is exactly w x h,
                   // so a non-zero x or y moves part of the drawing past its edge.
                   ZelDraw(d.dc(), v.Int("x"), v.Int("y"), w, h, s.dc(), 0, 0, s.width(), s.height(), 0, 0, 0,
                           v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"drawpreview", "ZelDrawPreview", "fits the input into a --width x --height box, keeping its aspect",
               {X(), Y(), {"width", Kind::Int, 0, 0, kMaxSide, "box width, 0 = the input's"},
                {"height", Kind::Int, 0, 0, kMaxSide, "box height, 0 = the input's"}},
               {}, Extra::None, true, [](Job &j) {
                 // These are the sides of the box, which also sizes the canvas, and not the size
                 // of the fitted picture. A 100 x 50 input in a 100 x 100 box therefore starts
                 // from a black canvas unless --over is given.
                 const int32_t w = j.values.Int("width") ? j.values.Int("width") : j.input->width;
                 const int32_t h = j.values.Int("height") ? j.values.Int("height") : j.input->height;
                 return Draw(j, w, h, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelDrawPreview(d.dc(), v.Int("x"), v.Int("y"), w, h, s.dc(), 0, 0, s.width(), s.height(), 0);
                 });
               }});
  e.push_back({"invert", "ZelInvert", "inverts every colour", {X(), Y(), Key()}, {"mirrorx", "mirrory"},
               Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelInvert(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0, v.Colour("key"),
                             Flags(v));
                 });
               }});
  e.push_back({"greyscale", "ZelGreyScale", "turns colours to grey", {X(), Y(), Key()},
               {"invertsrc", "mirrorx", "mirrory"}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelGreyScale(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0,
                                v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"monochrome", "ZelMonochrome", "black and white by a grey threshold",
               {X(), Y(), {"threshold", Kind::Int, 128, 0, 255, "grey level that turns white"}}, {}, Extra::None,
               true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelMonochrome(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0,
                                 v.Int("threshold"), 0, Flags(v));
                 });
               }});
  e.push_back({"brightness", "ZelBrightness", "lightens or darkens the whole picture",
               {{"amount", Kind::Int, 40, -255, 255, "brightness change, negative darkens"}, Key(Kind::ColorRef)},
               {"invertsrc", "mirrorx", "mirrory"}, Extra::None, false, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   // Works on whole bitmaps, which is why the entry has no x and y. The key is
                   // declared as Kind::ColorRef, so it arrives here with red in the low byte.
                   ZelBrightness(d.dc(), d.bitmap(), s.dc(), s.bitmap(), v.Int("amount"), v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"chrome", "ZelChrome", "metallic banding of the grey levels",
               {X(), Y(), {"level", Kind::Int, 4, 0, 255, "number of bands"}, Key()},
               {"triangle", "invertsrc", "mirrorx", "mirrory"}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelChrome(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0, v.Int("level"),
                             v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"hsl", "ZelHSL", "hue turn, saturation and lightness",
               {X(), Y(), {"hue", Kind::Float, 0, -360, 360, "hue turn in degrees"},
                {"saturation", Kind::Float, 0, -100, 100, "saturation change"},
                {"lightness", Kind::Float, 0, -100, 100, "lightness change"}, Key()},
               {"invertsrc", "greysrc", "mirrorx", "mirrory"}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelHSL(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0,
                          static_cast<float>(v.Get("hue")), static_cast<float>(v.Get("saturation")),
                          static_cast<float>(v.Get("lightness")), v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"hslrgb", "ZelHSLRGB", "hue turn and saturation, then per-channel offsets and scales",
               {X(), Y(), {"hue", Kind::Float, 0, -360, 360, "hue turn in degrees"},
                {"saturation", Kind::Float, 0, -100, 100, "saturation change"},
                {"offset0", Kind::Float, 0, -255, 255, "offset of blue"}, {"offset1", Kind::Float, 0, -255, 255, "offset of green"},
                {"offset2", Kind::Float, 0, -255, 255, "offset of red"}, {"scale0", Kind::Float, 1, -8, 8, "scale of blue"},
                {"scale1", Kind::Float, 1, -8, 8, "scale of green"}, {"scale2", Kind::Float, 1, -8, 8, "scale of red"}, Key()},
               {"invertsrc", "greysrc", "mirrorx", "mirrory"}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   // Reads a parameter by name and narrows it to the float the export takes. The
                   // indices 0, 1 and 2 run blue, green, red, the byte order of a 32-bit DIB
                   // pixel, so --offset2 acts on red. The order of the arguments below must follow
                   // the export's, since all of them are floats and a mix-up would still compile.
                   auto f = [&](const char *n) { return static_cast<float>(v.Get(n)); };
                   ZelHSLRGB(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0, f("hue"),
                             f("saturation"), f("offset0"), f("offset1"), f("offset2"), f("scale0"), f("scale1"),
                             f("scale2"), v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"blur", "ZelBlur", "3 x 3 blur of the whole picture", {Key(Kind::ColorRef)}, {}, Extra::None, false,
               [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelBlur(d.dc(), d.bitmap(), s.dc(), s.bitmap(), 0, v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"outline", "ZelOutline", "one-pixel contour in a colour",
               {X(), Y(), {"colour", Kind::Pixel, 0xFF0000, 0, 0xFFFFFF, "contour colour #RRGGBB"}, Key()},
               {"mirrorx", "mirrory"}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   // Both colours are Kind::Pixel and arrive unswapped, so #FF8000 is passed as
                   // 0xFF8000. Giving the contour colour does not turn the colour key on; only the
                   // option named key does.
                   ZelOutline(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0,
                              v.Colour("colour"), v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"relief", "ZelRelief", "grey relief lit from the chosen directions",
               {X(), Y(), Key()}, {"belowabove", "abovebelow", "leftright", "rightleft"}, Extra::None, true,
               [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelRelief(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0, 1,
                             v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"bumpmap", "ZelBumpMap", "lights the destination (--over, else the input) by the input",
               {X(), Y(), Key()}, {}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   // Without --over, d starts as a copy of the input, so the picture is lit by its
                   // own relief. With --over, that picture is lit and the input only supplies the
                   // relief.
                   ZelBumpMap(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0, v.Colour("key"),
                              Flags(v));
                 });
               }});
  // The lower limit of 1 keeps a block size of 0 or less from reaching the export.
  e.push_back({"mosaic", "ZelMosaic", "square blocks of one colour",
               {X(), Y(), {"block", Kind::Int, 8, 1, 1024, "block size in pixels"}, Key()},
               {"invertsrc", "mirrorx", "mirrory"}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelMosaic(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0, v.Int("block"),
                             v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"flip", "ZelFlip", "mirrors, half turns and quarter turns", {X(), Y(), Key()},
               {"mirrorx", "mirrory", "turn", "swapsize", "invertsrc", "greysrc"}, Extra::None, true, [](Job &j) {
                 // Either flag exchanges the sides of the output: a 40 x 30 input then needs a 30
                 // x 40 canvas, or part of the turned picture would fall outside. The source
                 // rectangle in the call below keeps the input's own sides.
                 const bool swap = (j.values.flags & (EFF_FLIP_TURN | EFF_FLIP_SWAPSIZE)) != 0;
                 const int32_t w = swap ? j.input->height : j.input->width;
                 const int32_t h = swap ? j.input->width : j.input->height;
                 return Draw(j, w, h, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelFlip(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0, v.Colour("key"),
                           Flags(v));
                 });
               }});
  e.push_back({"rotate", "ZelRotate", "turns the picture by any angle about its centre",
               {{"angle", Kind::Double, 30, -3600, 3600, "degrees, clockwise"},
                {"cx", Kind::Int, -1, -1, kMaxSide, "destination x of the centre, -1 = the middle"},
                {"cy", Kind::Int, -1, -1, kMaxSide, "destination y of the centre, -1 = the middle"}, Key(Kind::ColorRef)},
               {"smooth"}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   // ParseParams lets no negative value but -1 through, so the sign test is enough
                   // to pick the middle. The middle is that of the destination, which with --over
                   // may differ from the input's; a width of 101 gives 50.
                   const int32_t cx = v.Int("cx") < 0 ? d.width() / 2 : v.Int("cx");
                   const int32_t cy = v.Int("cy") < 0 ? d.height() / 2 : v.Int("cy");
                   ZelRotate(d.dc(), cx, cy, s.width(), s.height(), s.dc(), 0, 0, v.Get("angle"), v.Colour("key"),
                             Flags(v));
                 });
               }});
  e.push_back({"rotate2", "ZelRotate2", "turns the whole input bitmap by any angle about its centre",
               {{"angle", Kind::Double, 30, -3600, 3600, "degrees, clockwise"},
                {"cx", Kind::Int, -1, -1, kMaxSide, "destination x of the centre, -1 = the middle"},
                {"cy", Kind::Int, -1, -1, kMaxSide, "destination y of the centre, -1 = the middle"}, Key(Kind::ColorRef)},
               {"smooth"}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   const int32_t cx = v.Int("cx") < 0 ? d.width() / 2 : v.Int("cx");
                   const int32_t cy = v.Int("cy") < 0 ? d.height() / 2 : v.Int("cy");
                   // Takes the bitmap handle where rotate takes a source rectangle, so the input
                   // is always turned as a whole. The centre is chosen as in rotate.
                   ZelRotate2(d.dc(), cx, cy, s.dc(), s.bitmap(), v.Get("angle"), v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"scale", "ZelScale", "bilinear scaling to --width x --height",
               {X(), Y(), {"width", Kind::Int, 0, 0, kMaxSide, "output width, 0 = twice the input's"},
                {"height", Kind::Int, 0, 0, kMaxSide, "output height, 0 = twice the input's"}, Key()},
               {}, Extra::None, true, [](Job &j) {
                 // Here 0 means twice the input's side, so a 100 x 50 input becomes 200 x 100 by
                 // default. Without --over, a doubled side above kMaxSide makes the Canvas fail,
                 // and Draw returns its message.
                 const int32_t w = j.values.Int("width") ? j.values.Int("width") : 2 * j.input->width;
                 const int32_t h = j.values.Int("height") ? j.values.Int("height") : 2 * j.input->height;
                 return Draw(j, w, h, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelScale(d.dc(), v.Int("x"), v.Int("y"), w, h, s.dc(), 0, 0, s.width(), s.height(),
                            v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"wave", "ZelWave", "sine displacement of whole rows",
               {X(), Y(), {"period", Kind::Int, 8, -100000, 100000, "rows per radian"},
                {"amplitude", Kind::Int, 6, -100000, 100000, "displacement in pixels"},
                {"phase", Kind::Float, 0, -1e6, 1e6, "phase in rows"},
                {"angle", Kind::Double, 0, -1000, 1000, "amplitude angle in radians"}, Key()},
               {}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   // The period counts rows per radian and not rows per wave: the default 8 gives
                   // a full wave about every 50 rows (8 x 2 pi). The phase is narrowed to float,
                   // while the angle stays a double.
                   ZelWave(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0, v.Int("period"),
                           v.Int("amplitude"), static_cast<float>(v.Get("phase")), v.Get("angle"), v.Colour("key"),
                           Flags(v));
                 });
               }});
  e.push_back({"shift", "ZelShift", "cosine colour cycling",
               {X(), Y(), {"frequency", Kind::Int, 2, 0, 255, "cycles over the colour range"},
                {"phase", Kind::Int, 0, 0, 255, "phase of the cycle"}, Key()},
               {"invertsrc", "greysrc", "mirrorx", "mirrory"}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   ZelShift(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0, v.Int("frequency"),
                            v.Int("phase"), v.Colour("key"), Flags(v));
                 });
               }});
  e.push_back({"psycho", "ZelPsycho", "colour cycling with position-dependent offsets",
               {X(), Y(), {"frequency", Kind::Int, 2, 0, 255, "cycles over the colour range"},
                {"phase", Kind::Int, 0, 0, 255, "phase of the cycle"},
                {"pattern", Kind::Int, 0, 0, 255, "0 linear, 1 quadratic, other: no offsets"}, Key()},
               {"invertsrc", "greysrc", "mirrorx", "mirrory"}, Extra::None, true, [](Job &j) {
                 return DrawSame(j, [&](Canvas &d, Canvas &s, const Values &v) {
                   // Patterns 2 to 255 are accepted too and mean no offsets, so the colour cycling
                   // alone is left.
                   ZelPsycho(d.dc(), v.Int("x"), v.Int("y"), s.width(), s.height(), s.dc(), 0, 0, v.Int("frequency"),
                             v.Int("phase"), v.Int("pattern"), v.Colour("key"), Flags(v));
                 });
               }});
  (void)kIntMax;
  return e;
}

}  // namespace

const std::vector<Effect> &Effects() {
  // Built on the first call and never changed afterwards, which keeps the pointers returned by
  // FindEffect valid until the program ends.
  static const std::vector<Effect> effects = Build();
  return effects;
}

// Compares exactly, case included, and returns the first match, so a second entry with the same
// name could not be reached. An unknown name gives null, which the caller must test before
// ParseParams, as that takes a reference.
const Effect *FindEffect(const std::string &name) {
  for (const Effect &e : Effects())
    if (e.name == name) return &e;
  return nullptr;
}

// Knowing a name here is not enough to use it: ParseParams also wants it in the effect's own list.
// No entry lists colorkey, so that bit is set through --key and KeyFlag and not through --flags.
const std::map<std::string, uint32_t> &FlagBits() {
  static const std::map<std::string, uint32_t> bits = {
      {"colorkey", EFF_COLORKEY},       {"smooth", EFF_ROTATE_SMOOTH},     {"triangle", EFF_CHROME_TRIANGLE},
      {"belowabove", EFF_RELIEF_BELOW_ABOVE}, {"abovebelow", EFF_RELIEF_ABOVE_BELOW},
      {"leftright", EFF_RELIEF_LEFT_RIGHT},   {"rightleft", EFF_RELIEF_RIGHT_LEFT},
      {"invertsrc", EFF_INVERTSRC},     {"invertdest", EFF_INVERTDEST},   {"reversemask", EFF_REVERSEMASK},
      {"greysrc", EFF_GREYSRC},         {"greydest", EFF_GREYDEST},       {"turn", EFF_FLIP_TURN},
      {"swapsize", EFF_FLIP_SWAPSIZE},  {"mirrorx", EFF_MIRRORX},         {"mirrory", EFF_MIRRORY},
  };
  return bits;
}

// Accepts exactly six hex digits in either case, with or without a leading '#', and returns
// 0xRRGGBB. "#FF8000" gives 0xFF8000, while the short form "#F80" and an empty text give no value.
std::optional<uint32_t> ParseColour(const std::string &text) {
  std::string hex = text;
  if (!hex.empty() && hex[0] == '#') hex = hex.substr(1);
  if (hex.size() != 6) return std::nullopt;
  uint32_t v = 0;
  for (char c : hex) {
    // Moves the digits read so far up by one place to make room for the next: '1' then 'A' gives
    // 0x1, then 0x1A. Six digits fill 24 bits, so nothing is shifted out.
    v <<= 4;
    if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
    else return std::nullopt;
  }
  return v;
}

// Writes a value the way the user would type it, here for the limits in range messages. A ColorRef
// colour must be passed before its bytes are swapped, because the digits are printed as they
// stand.
std::string FormatParam(const Param &p, double value) {
  char buf[64];
  if (p.kind == Kind::Pixel || p.kind == Kind::ColorRef) {
    std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(value));
  } else if (p.kind == Kind::Int) {
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
  } else {
    // %g keeps six significant digits and changes to an exponent for large values, so the limit of
    // 1000000 on the wave phase prints as 1e+06.
    std::snprintf(buf, sizeof buf, "%g", value);
  }
  return buf;
}

// Takes the arguments as option and value pairs and returns an empty string on success, or a
// message about the first problem. After a message, out may be half filled and its colours not yet
// converted, so it must not be used.
std::string ParseParams(const Effect &effect, const std::vector<std::string> &args, Values &out) {
  out = Values{};
  // Each declared parameter gets its default first, so the lambda finds a value for it whether or
  // not the option was given. An option given twice overwrites the earlier value.
  for (const Param &p : effect.params) out.num[p.name] = p.def;
  // Going by pairs lets a value begin with a dash: in "--x -5" the -5 is taken by its position and
  // is not tested as an option.
  for (size_t k = 0; k < args.size(); k += 2) {
    const std::string &opt = args[k];
    // With position 0, rfind can only match at the very start, which makes this a test for the
    // prefix.
    if (opt.rfind("--", 0) != 0) return "unexpected argument '" + opt + "'";
    const std::string name = opt.substr(2);
    if (k + 1 >= args.size()) return "option " + opt + " needs a value";
    const std::string &text = args[k + 1];
    // Handled before the parameter lookup, so no effect can have a parameter called flags.
    // Repeated --flags options add up, since the bits are or-ed together.
    if (name == "flags") {
      size_t start = 0;
      // For "mirrorx,mirrory" (15 characters) start goes 0, 8, 16; setting it past the end after
      // the last piece stops the loop. Empty pieces, as in "a,,b" or an empty text, are skipped.
      while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string flag = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (flag.empty()) continue;
        bool honoured = false;
        for (const std::string &f : effect.flags) honoured = honoured || f == flag;
        const auto bit = FlagBits().find(flag);
        // Both tests must pass: the effect has to list the flag and FlagBits has to know its bit.
        // Returning here when the lookup fails is what makes bit->second valid below.
        if (!honoured || bit == FlagBits().end()) {
          std::string list;
          for (const std::string &f : effect.flags) list += (list.empty() ? "" : ",") + f;
          return "flag '" + flag + "' is not one that " + effect.name + " takes (it takes: " +
                 (list.empty() ? "none" : list) + ")";
        }
        out.flags |= bit->second;
      }
      continue;
    }
    const Param *param = nullptr;
    for (const Param &p : effect.params)
      if (p.name == name) param = &p;
    if (param == nullptr) return "unknown option " + opt + " for " + effect.name + " (see 'zelwerk3 list')";
    double value = 0;
    if (param->kind == Kind::Pixel || param->kind == Kind::ColorRef) {
      const auto colour = ParseColour(text);
      // Colours need no range check, because six hex digits cannot leave 0..0xFFFFFF, the full
      // range of the colour parameters.
      if (!colour) return "option " + opt + ": '" + text + "' is not a colour; write it as #RRGGBB";
      value = *colour;
      if (name == "key") out.keyGiven = true;
    } else {
      char *end = nullptr;
      value = std::strtod(text.c_str(), &end);
      // The whole text has to be used up, so "12px" is refused at the 'p'. An empty text needs its
      // own test: strtod stops at its terminator at once and would pass it as 0. The finite test
      // rejects "inf", overflow such as 1e999, and "nan", which would slip through the range check
      // because comparisons with it are false.
      if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(value))
        return "option " + opt + ": '" + text + "' is not a number";
      // Judges the value and not the spelling, so "8.0" and "1e2" count as whole numbers while
      // "8.5" does not.
      if (param->kind == Kind::Int && value != std::trunc(value))
        return "option " + opt + ": '" + text + "' must be a whole number";
      // Both limits are inclusive. The message formats them by the parameter's kind, so an integer
      // range reads like 0..255.
      if (value < param->min || value > param->max)
        return "option " + opt + ": " + text + " is out of range " + FormatParam(*param, param->min) + ".." +
               FormatParam(*param, param->max);
    }
    out.num[name] = value;
  }
  // Colours reach the export in the byte order it compares.
  for (const Param &p : effect.params) {
    // Done after all options are read, so a default colour is converted as well and each one is
    // swapped exactly once. Pixel colours stay 0xRRGGBB.
    if (p.kind != Kind::ColorRef) continue;
    const auto v = static_cast<uint32_t>(out.num[p.name]);
    // Exchanges the red and blue bytes and leaves green in place: #FF8000, held as 0xFF8000,
    // becomes 0x0080FF.
    out.num[p.name] = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
  }
  return "";
}

}  // namespace zwtool
