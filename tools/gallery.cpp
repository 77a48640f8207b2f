/*
 * Runs a fixed list of effect settings on one input picture and lays the results out as numbered
 * PNGs on an HTML page. RenderGallery takes each Setting, looks its effect up, parses its
 * arguments into a Job and runs it once, or once per animation step, with Strip joining the frames
 * into one picture. The background, mask and hand-made sprite are built once and shared by the
 * jobs through pointers. A setting that fails is reported and counted while the others go on, but
 * a failure on the folder, the input pictures or the page ends the run.
 */
#include "tools/gallery.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/effects.h"
#include "tools/sample.h"

namespace zwtool {
namespace {

// When animate is set, each entry of steps becomes one frame, passed after args as the value of
// that parameter. An animated setting therefore needs at least one step, or there is no frame to
// write.
struct Setting {
  std::string effect;
  std::vector<std::string> args;
  std::string extra;             // "", "over", "mask" or "sprite" (data + mask)
  std::string animate;           // parameter stepped over the frames, or ""
  std::vector<std::string> steps;
};

// This is the key as argument text, while the sprite in RenderGallery is cut with kSampleKey; both
// have to name the same colour for the keyed cells to agree.
const char kKey[] = "#FF00FF";

// The position in this list gives the file number, so inserting an entry renumbers the files after
// it.
std::vector<Setting> Settings() {
  return {
      {"alphablend", {"--alpha", "128"}, "over", "", {}},
      {"alphablend", {"--alpha", "200", "--key", kKey, "--flags", "mirrorx"}, "over", "", {}},
      {"alphablend", {"--alpha", "255", "--flags", "greysrc"}, "over", "", {}},
      {"blendin", {"--alpha", "160", "--key", kKey}, "over", "", {}},
      {"alphamask", {}, "mask", "", {}},
      {"alphamask", {"--flags", "reversemask"}, "mask", "", {}},
      {"createfastmask", {"--key", kKey}, "", "", {}},
      {"createfastdata", {"--key", kKey}, "", "", {}},
      {"fastmask", {}, "sprite", "", {}},
      {"blendpicture", {"--alpha", "96", "--key", kKey}, "over", "", {}},
      {"blendpictures", {"--alpha", "128"}, "over", "", {}},
      {"xfastmask", {"--key", kKey}, "over", "", {}},
      {"xfastmask", {"--key", kKey, "--width", "96", "--height", "72"}, "over", "", {}},
      {"draw", {"--width", "288", "--height", "108", "--key", kKey}, "", "", {}},
      {"drawpreview", {"--width", "240", "--height", "100"}, "", "", {}},
      {"invert", {}, "", "", {}},
      {"invert", {"--key", kKey, "--flags", "mirrory"}, "", "", {}},
      {"greyscale", {}, "", "", {}},
      {"monochrome", {"--threshold", "120"}, "", "", {}},
      {"brightness", {"--amount", "60"}, "", "", {}},
      {"brightness", {"--amount", "-80"}, "", "", {}},
      {"chrome", {"--level", "4"}, "", "", {}},
      {"chrome", {"--level", "6", "--flags", "triangle"}, "", "", {}},
      {"hsl", {"--hue", "120"}, "", "", {}},
      {"hsl", {"--saturation", "-60", "--lightness", "20"}, "", "", {}},
      {"hslrgb", {"--hue", "45", "--scale2", "1.4", "--offset0", "-30"}, "", "", {}},
      {"blur", {}, "", "", {}},
      {"outline", {"--x", "1", "--y", "1", "--colour", "#FFFF00", "--key", kKey}, "", "", {}},
      {"relief", {"--flags", "belowabove,leftright"}, "", "", {}},
      {"bumpmap", {}, "over", "", {}},
      {"mosaic", {"--block", "8"}, "", "", {}},
      {"flip", {"--flags", "mirrorx"}, "", "", {}},
      {"flip", {"--flags", "mirrorx,mirrory"}, "", "", {}},
      {"flip", {"--flags", "turn"}, "", "", {}},
      {"rotate", {"--angle", "30"}, "", "", {}},
      {"rotate", {"--angle", "30", "--flags", "smooth"}, "", "", {}},
      {"rotate2", {"--angle", "-45", "--flags", "smooth"}, "", "", {}},
      {"scale", {"--width", "288", "--height", "216"}, "", "", {}},
      {"scale", {"--width", "96", "--height", "72"}, "", "", {}},
      {"wave", {"--period", "6", "--amplitude", "8"}, "", "phase", {"0", "4", "8", "12", "16", "20"}},
      {"shift", {"--frequency", "2"}, "", "phase", {"0", "40", "80", "120", "160", "200"}},
      {"psycho", {"--frequency", "2", "--pattern", "0"}, "", "phase", {"0", "40", "80", "120", "160", "200"}},
      {"psycho", {"--frequency", "3", "--pattern", "1"}, "", "phase", {"0", "40", "80", "120", "160", "200"}},
  };
}

// Each input character is looked at once, so the ampersands of the inserted entities are not
// escaped again. Quotes are covered because the result also goes into an alt attribute.
std::string Html(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// Frames side by side, 4 pixels of grey between them.
Image Strip(const std::vector<Image> &frames) {
  Image out;
  if (frames.empty()) return out;
  // The first frame sets the height: taller frames are cut off at the bottom and shorter ones
  // leave grey below them.
  out.height = frames[0].height;
  out.width = 0;
  // Each frame brings its own gap and the last gap is taken off again, so three frames 100 wide
  // give 3 * 104 - 4 = 308.
  for (const Image &f : frames) out.width += f.width + 4;
  out.width -= 4;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0x404040);
  int32_t x0 = 0;
  for (const Image &f : frames) {
    for (int32_t y = 0; y < f.height && y < out.height; ++y)
      for (int32_t x = 0; x < f.width; ++x) out.At(x0 + x, y) = f.At(x, y);
    x0 += f.width + 4;
  }
  return out;
}

void Progress(size_t done, size_t total, const std::string &what) {
  if (isatty(STDERR_FILENO)) {
    // Integer division rounds down, so 10 of 40 fills 30 * 10 / 40 = 7 places. The total must not
    // be zero, and the hash string must be at least width characters long.
    const int width = 30, filled = static_cast<int>(width * done / total);
    std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu %-28s", filled, "##############################", width - filled, "",
                 done, total, what.c_str());
    // The loop in RenderGallery passes counts below the total, so the line is ended only by its
    // last call, after the loop.
    if (done == total) std::fputc('\n', stderr);
  } else {
    std::fprintf(stderr, "gallery %zu/%zu %s\n", done, total, what.c_str());
  }
  std::fflush(stderr);
}

}  // namespace

int RenderGallery(const Image &input, const std::string &outDir) {
  std::error_code ec;
  // A folder that already exists is not an error here, and the error code keeps a failure from
  // being thrown as an exception.
  std::filesystem::create_directories(outDir, ec);
  if (ec) {
    std::fprintf(stderr, "zelwerk3 gallery: cannot create folder %s: %s\n", outDir.c_str(), ec.message().c_str());
    return 1;
  }
  const Image over = SampleBackground(input.width, input.height);
  const Image mask = SampleMask(input.width, input.height);
  // A sprite made by hand from the key colour: the data image black where
  // the key is, the mask white there and black elsewhere.
  Image spriteData = input, spriteMask = input;
  for (size_t k = 0; k < input.pixels.size(); ++k) {
    // The whole pixel word is compared, so a colour one step away from the key stays part of the
    // sprite.
    const bool keyed = input.pixels[k] == kSampleKey;
    spriteData.pixels[k] = keyed ? 0 : input.pixels[k];
    spriteMask.pixels[k] = keyed ? 0xFFFFFF : 0;
  }
  const std::vector<Setting> settings = Settings();
  std::string cells;
  int failures = 0;
  for (size_t k = 0; k < settings.size(); ++k) {
    const Setting &s = settings[k];
    const Effect *effect = FindEffect(s.effect);
    std::string label;
    // The label shows the settings as command-line text; an animated wave reads "--period 6
    // --amplitude 8 --phase 0..".
    for (size_t a = 0; a < s.args.size(); ++a) label += (a ? " " : "") + s.args[a];
    if (s.extra == "over") label += (label.empty() ? "" : " ") + std::string("--over background");
    if (s.extra == "mask") label += (label.empty() ? "" : " ") + std::string("--mask round");
    if (s.extra == "sprite") label += (label.empty() ? "" : " ") + std::string("--over background --mask sprite");
    if (!s.animate.empty()) label += (label.empty() ? "" : " ") + std::string("--") + s.animate + " 0..";
    Progress(k, settings.size(), s.effect);
    // A setting without animation gets one dummy step so that the loop below runs once; its empty
    // text is not passed on as an argument.
    const std::vector<std::string> steps = s.animate.empty() ? std::vector<std::string>{""} : s.steps;
    std::vector<Image> frames;
    std::string error;
    for (const std::string &step : steps) {
      // Starting from a fresh copy for each step keeps the values of earlier steps out of the
      // argument list.
      std::vector<std::string> args = s.args;
      if (!s.animate.empty()) {
        args.push_back("--" + s.animate);
        args.push_back(step);
      }
      Job job;
      const bool sprite = s.extra == "sprite";
      job.input = sprite ? &spriteData : &input;
      job.over = s.extra == "over" || sprite ? &over : nullptr;
      job.mask = s.extra == "mask" ? &mask : sprite ? &spriteMask : nullptr;
      // An unknown effect leaves an error text, which skips the run call below and later the use
      // of effect in the page text, so the null pointer is not followed.
      error = effect == nullptr ? "no such effect" : ParseParams(*effect, args, job.values);
      if (error.empty()) error = effect->run(job);
      // One bad frame gives up the whole setting, and no partial strip is written.
      if (!error.empty()) break;
      frames.push_back(std::move(job.result));
    }
    char file[64];
    // Numbers start at 01, as in 01-alphablend.png, which leaves 00 to the input pictures written
    // after the loop.
    std::snprintf(file, sizeof file, "%02zu-%s.png", k + 1, s.effect.c_str());
    if (error.empty()) error = WriteImage(outDir + "/" + file, frames.size() == 1 ? frames[0] : Strip(frames));
    if (!error.empty()) {
      std::fprintf(stderr, "\nzelwerk3 gallery: %s %s: %s\n", s.effect.c_str(), label.c_str(), error.c_str());
      ++failures;
      // The failed cell is left out of the page, but its number is not reused.
      continue;
    }
    cells += "<figure><img src=\"" + std::string(file) + "\" alt=\"" + Html(s.effect) + "\"><figcaption><b>" +
             Html(s.effect) + "</b> <code>" + Html(label) + "</code><br><small>" +
             Html(effect->exportName) + ": " + Html(effect->summary) + "</small></figcaption></figure>\n";
  }
  const std::string inputFile = "00-input.png";
  std::string error = WriteImage(outDir + "/" + inputFile, input);
  // Each write runs only if the one before it succeeded, so the first error is the one reported,
  // and the page is not written in that case.
  if (error.empty()) error = WriteImage(outDir + "/00-background.png", over);
  if (error.empty()) error = WriteImage(outDir + "/00-mask.png", mask);
  if (!error.empty()) {
    std::fprintf(stderr, "zelwerk3 gallery: %s\n", error.c_str());
    return 1;
  }
  Progress(settings.size(), settings.size(), "index.html");
  std::ofstream html(outDir + "/index.html");
  html << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Zelwerk3 gallery</title>\n"
          "<style>body{font-family:sans-serif;background:#222;color:#eee}figure{display:inline-block;"
          "vertical-align:top;margin:8px;max-width:600px}img{image-rendering:pixelated;border:1px solid #555}"
          "code{color:#9cf}</style></head><body>\n<h1>Zelwerk3 gallery</h1>\n"
          "<p>Inputs: <img src=\"00-input.png\" alt=\"input\"> <img src=\"00-background.png\" alt=\"background\">"
          " <img src=\"00-mask.png\" alt=\"mask\"></p>\n"
       << cells << "</body></html>\n";
  // Closing first flushes the buffered text, so a write that fails only at that point still shows
  // in the stream state tested next.
  html.close();
  if (!html) {
    std::fprintf(stderr, "zelwerk3 gallery: cannot write %s/index.html\n", outDir.c_str());
    return 1;
  }
  // Failed cells turn the result into 1 even though the page with the remaining cells has been
  // written.
  return failures == 0 ? 0 : 1;
}

}  // namespace zwtool
