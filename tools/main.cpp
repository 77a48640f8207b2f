// zelwerk3: applies the library's effects to picture files and renders a
// gallery of all of them.  Exit codes: 0 ok, 1 failure, 2 bad usage.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/effects.h"
#include "tools/gallery.h"
#include "tools/image_io.h"
#include "tools/sample.h"
#include "zelwerk3/zelwerk3.h"

namespace {

using namespace zwtool;

// The command handlers return one of these and main hands it on unchanged as the process exit
// code.
constexpr int kOk = 0, kFailure = 1, kUsage = 2;

const char kMainHelp[] =
    "usage: zelwerk3 COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  list                      every effect with its parameters, defaults and ranges\n"
    "  apply EFFECT [OPTIONS] INPUT OUTPUT\n"
    "                            apply one effect to a picture (PNG, JPEG or BMP)\n"
    "  gallery [--input IMAGE] [OUTDIR]\n"
    "                            render every effect into OUTDIR (default gallery/)\n"
    "\n"
    "'zelwerk3 COMMAND --help' tells more.\n";

const char kApplyHelp[] =
    "usage: zelwerk3 apply EFFECT [--PARAM VALUE ...] [--flags a,b] [--over FILE] [--mask FILE] INPUT OUTPUT\n"
    "\n"
    "Applies EFFECT (see 'zelwerk3 list') with INPUT as the source.  The destination starts as a copy\n"
    "of INPUT, or as FILE with --over/--background; OUTPUT receives the destination after the call\n"
    "(.png, .jpg or .bmp).  Colours are written #RRGGBB; giving --key turns the colour key on.\n"
    "'zelwerk3 apply EFFECT --help' lists the effect's parameters.\n";

const char kGalleryHelp[] =
    "usage: zelwerk3 gallery [--input IMAGE] [OUTDIR]\n"
    "\n"
    "Renders every effect with representative settings on the built-in picture (or IMAGE) into\n"
    "OUTDIR (default gallery/): one PNG per effect and setting, frame strips for the animated\n"
    "effects, and index.html showing each with its parameters.\n";

const char *KindName(Kind k) {
  switch (k) {
    case Kind::Int: return "integer";
    case Kind::Float: return "float";
    case Kind::Double: return "double";
    case Kind::Pixel: case Kind::ColorRef: return "colour";
  }
  // Reached only by a value that is none of the cases above; the empty string still gives the
  // caller's %s something valid to print.
  return "";
}

// Shared by the list command and by 'apply EFFECT --help', so both show the same text. The default
// and both bounds go through FormatParam together with their parameter.
void PrintEffect(const Effect &e, FILE *out) {
  std::fprintf(out, "%s  (%s) - %s\n", e.name.c_str(), e.exportName.c_str(), e.summary.c_str());
  for (const Param &p : e.params)
    std::fprintf(out, "    --%-11s %-7s default %-8s range %s..%s  %s\n", p.name.c_str(), KindName(p.kind),
                 FormatParam(p, p.def).c_str(), FormatParam(p, p.min).c_str(), FormatParam(p, p.max).c_str(),
                 p.help.c_str());
  if (!e.flags.empty()) {
    std::string list;
    // The comma goes before every name but the first, so flags a and b print as "a,b", the form
    // --flags is given in.
    for (const std::string &f : e.flags) list += (list.empty() ? "" : ",") + f;
    std::fprintf(out, "    --flags       %s\n", list.c_str());
  }
  // A required --over hides the optional line, so an effect prints at most one of the two.
  if (e.needs == Extra::Over) std::fprintf(out, "    --over FILE   required: the picture underneath\n");
  else if (e.takesOver) std::fprintf(out, "    --over FILE   optional: draw on FILE instead of a copy of the input\n");
  if (e.needs == Extra::Mask) std::fprintf(out, "    --mask FILE   required: the mask picture\n");
}

int List(const std::vector<std::string> &args) {
  if (!args.empty()) {
    if (args[0] == "--help" || args[0] == "-h") {
      std::printf("usage: zelwerk3 list\n\nPrints every effect with its parameters, defaults and ranges.\n");
      return kOk;
    }
    std::fprintf(stderr, "zelwerk3 list: unexpected argument '%s'\n", args[0].c_str());
    return kUsage;
  }
  for (const Effect &e : Effects()) {
    PrintEffect(e, stdout);
    std::printf("\n");
  }
  return kOk;
}

// Settles every question about the command line before it opens a picture, so a usage error
// returns 2 with no file read or written. After that it reads the inputs, runs the effect and
// writes the result, and a failure in any of these steps returns 1.
int Apply(const std::vector<std::string> &args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    // Missing arguments are an error, so the help goes to stderr with code 2; help that was asked
    // for goes to stdout with code 0.
    std::fputs(kApplyHelp, args.empty() ? stderr : stdout);
    return args.empty() ? kUsage : kOk;
  }
  const Effect *effect = FindEffect(args[0]);
  if (effect == nullptr) {
    std::fprintf(stderr, "zelwerk3 apply: unknown effect '%s' (run 'zelwerk3 list' to see them)\n", args[0].c_str());
    return kUsage;
  }
  std::vector<std::string> params, files;
  std::string overPath, maskPath;
  // Starts at 1 because args[0] is the effect's name.
  for (size_t k = 1; k < args.size(); ++k) {
    const std::string &a = args[k];
    // Looked for only where an option or file may stand: in '--key --help' the second word is
    // taken as the value of --key. Arguments already collected are not checked first.
    if (a == "--help" || a == "-h") {
      PrintEffect(*effect, stdout);
      return kOk;
    }
    // rfind with position 0 can match only at the start, so this is a prefix test. A word with a
    // single dash counts as a file, unless it follows an option: in '--NAME -5' the -5 is consumed
    // as the value.
    if (a.rfind("--", 0) == 0) {
      if (k + 1 >= args.size()) {
        std::fprintf(stderr, "zelwerk3 apply: option %s needs a value\n", a.c_str());
        return kUsage;
      }
      // A repeated --over or --mask replaces the earlier one.
      if (a == "--over" || a == "--background") overPath = args[k + 1];
      else if (a == "--mask") maskPath = args[k + 1];
      else {
        // Any other option, --flags included, goes to ParseParams as a flat list of name and value
        // in turn, the dashes kept.
        params.push_back(a);
        params.push_back(args[k + 1]);
      }
      // Steps over the value just used, so that it is not taken for an option or a file.
      ++k;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) {
    std::fprintf(stderr, "zelwerk3 apply: give INPUT and OUTPUT files (got %zu file arguments)\n", files.size());
    return kUsage;
  }
  Job job;
  const std::string error = ParseParams(*effect, params, job.values);
  if (!error.empty()) {
    std::fprintf(stderr, "zelwerk3 apply %s: %s\n", effect->name.c_str(), error.c_str());
    return kUsage;
  }
  // This test comes before the one for a missing --over, so an effect whose needs is Extra::Over
  // must also have takesOver set; otherwise it would be refused with the option and without it.
  if (!overPath.empty() && !effect->takesOver) {
    std::fprintf(stderr, "zelwerk3 apply %s: this effect draws the whole input and takes no --over\n",
                 effect->name.c_str());
    return kUsage;
  }
  if (effect->needs == Extra::Over && overPath.empty()) {
    std::fprintf(stderr, "zelwerk3 apply %s: needs --over FILE (the picture underneath)\n", effect->name.c_str());
    return kUsage;
  }
  if (effect->needs == Extra::Mask && maskPath.empty()) {
    std::fprintf(stderr, "zelwerk3 apply %s: needs --mask FILE\n", effect->name.c_str());
    return kUsage;
  }
  // Unlike --over, a mask is never optional: it is either required or refused.
  if (effect->needs != Extra::Mask && !maskPath.empty()) {
    std::fprintf(stderr, "zelwerk3 apply %s: this effect takes no --mask\n", effect->name.c_str());
    return kUsage;
  }
  // Tested here so that a bad extension is reported before any reading or rendering is done.
  if (!WritableExtension(files[1])) {
    std::fprintf(stderr, "zelwerk3 apply: %s: unknown output format (use .png, .jpg or .bmp)\n", files[1].c_str());
    return kUsage;
  }
  Image input, over, mask;
  for (auto [path, image] : {std::pair{&files[0], &input}, {&overPath, &over}, {&maskPath, &mask}}) {
    // An empty path marks an option that was not given; its image stays empty and is not passed to
    // the effect.
    if (path->empty()) continue;
    const std::string readError = ReadImage(*path, *image);
    if (!readError.empty()) {
      std::fprintf(stderr, "zelwerk3 apply: %s\n", readError.c_str());
      return kFailure;
    }
  }
  // The job holds plain pointers to these local images, which outlive the run. A null over or mask
  // means that none was given.
  job.input = &input;
  job.over = overPath.empty() ? nullptr : &over;
  job.mask = maskPath.empty() ? nullptr : &mask;
  std::string runError = effect->run(job);
  // Written only when the run reported no error, so a failed effect leaves OUTPUT untouched. Both
  // steps share one error string and one message.
  if (runError.empty()) runError = WriteImage(files[1], job.result);
  if (!runError.empty()) {
    std::fprintf(stderr, "zelwerk3 apply %s: %s\n", effect->name.c_str(), runError.c_str());
    return kFailure;
  }
  return kOk;
}

int Gallery(const std::vector<std::string> &args) {
  std::string inputPath, outDir = "gallery";
  // Tells a given OUTDIR from the default, so that a second one is refused: 'gallery a b' stops at
  // b.
  bool outGiven = false;
  for (size_t k = 0; k < args.size(); ++k) {
    if (args[k] == "--help" || args[k] == "-h") {
      std::fputs(kGalleryHelp, stdout);
      return kOk;
    }
    if (args[k] == "--input") {
      if (k + 1 >= args.size()) {
        std::fprintf(stderr, "zelwerk3 gallery: --input needs a file\n");
        return kUsage;
      }
      inputPath = args[++k];
    } else if (args[k].rfind("--", 0) == 0 || outGiven) {
      std::fprintf(stderr, "zelwerk3 gallery: unexpected argument '%s' (see --help)\n", args[k].c_str());
      return kUsage;
    } else {
      outDir = args[k];
      outGiven = true;
    }
  }
  // The built-in picture is the fallback; a file given with --input is read over it.
  Image input = SamplePicture();
  if (!inputPath.empty()) {
    const std::string error = ReadImage(inputPath, input);
    if (!error.empty()) {
      std::fprintf(stderr, "zelwerk3 gallery: %s\n", error.c_str());
      return kFailure;
    }
  }
  // The result becomes the exit code as it stands, so RenderGallery has to keep to the same codes,
  // with 0 for success.
  const int rc = RenderGallery(input, outDir);
  if (rc == 0) std::printf("Gallery written: %s/index.html\n", outDir.c_str());
  return rc;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kMainHelp, stderr);
    return kUsage;
  }
  // Copied before the erase, which shifts the remaining strings down; each handler then finds its
  // own first argument at args[0].
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kMainHelp, stdout);
    return kOk;
  }
  if (command == "--version") {
    std::printf("zelwerk3 %s\n", ZELWERK3_VERSION);
    return kOk;
  }
  if (command == "list") return List(args);
  if (command == "apply") return Apply(args);
  if (command == "gallery") return Gallery(args);
  std::fprintf(stderr, "zelwerk3: unknown command '%s'\n\n%s", command.c_str(), kMainHelp);
  return kUsage;
}
