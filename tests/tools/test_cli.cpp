// The zelwerk3 tool end to end: apply on small pictures with exact results,
// every error path's message and exit code, and the gallery's files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tools/image_io.h"

namespace {

namespace fs = std::filesystem;
using zwtool::Image;

struct Result {
  int code;
  std::string output;  // standard output and error together
};

// Runs the tool through the shell, which is why cases can quote an argument such as '#FF00FF'. The
// pipe is read to its end before pclose, so long output cannot block the tool. A code of -1 means
// the pipe did not open or the command did not exit normally, and so never equals the 0, 1 or 2
// that tests expect.
Result RunTool(const std::string &args) {
  const std::string cmd = std::string(ZW_TOOL_PATH) + " " + args + " 2>&1";
  FILE *pipe = popen(cmd.c_str(), "r");
  Result r{-1, ""};
  if (pipe == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  const int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run in parallel out of each other's directories.
    dir_ = fs::temp_directory_path() / ("zw_cli_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // A 5 x 3 picture whose pixels all differ.
    input_.width = 5;
    input_.height = 3;
    // The products run from 0x102030 to 15 times that, 0xF1E2D0, so they fit in 24 bits and stay
    // distinct.
    for (int k = 0; k < 15; ++k) input_.pixels.push_back(0x102030u * uint32_t(k + 1) & 0xFFFFFFu);
    input_.pixels[7] = 0xFF00FF;  // a key-coloured pixel
    // A fatal failure in SetUp makes gtest skip the test body, which would have no input picture.
    ASSERT_EQ(zwtool::WriteImage(Path("in.png"), input_), "");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string &name) const { return (dir_ / name).string(); }
  Image Read(const std::string &name) const {
    Image img;
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(zwtool::ReadImage(Path(name), img), "");
    return img;
  }

  fs::path dir_;
  Image input_;
};

TEST_F(Cli, ApplyGivesExactPixels) {
  // Each expectation is a lambda without captures, as it has to convert to a plain function
  // pointer. For alpha 128 both halves are cut before they are added: a channel of 0x35 gives 0x1A
  // twice, so 0x34. The 0x7F7F7F mask drops the bit that the shift carries over from the channel
  // above.
  struct Case {
    std::string args;
    uint32_t (*expect)(const Image &in, int x, int y);
  } cases[] = {
      {"invert", [](const Image &in, int x, int y) { return in.At(x, y) ^ 0xFFFFFFu; }},
      {"invert --key '#FF00FF'",
       [](const Image &in, int x, int y) { return in.At(x, y) == 0xFF00FF ? 0xFF00FFu : in.At(x, y) ^ 0xFFFFFFu; }},
      // Half of each channel of both, the destination being the input itself.
      {"alphablend --alpha 128",
       [](const Image &in, int x, int y) { return ((in.At(x, y) >> 1) & 0x7F7F7Fu) * 2; }},
      {"flip --flags mirrorx", [](const Image &in, int x, int y) { return in.At(in.width - 1 - x, y); }},
      {"flip --flags mirrory", [](const Image &in, int x, int y) { return in.At(x, in.height - 1 - y); }},
  };
  for (const auto &c : cases) {
    const Result r = RunTool("apply " + c.args + " " + Path("in.png") + " " + Path("out.png"));
    // Every case writes the same out.png, so a failed run must stop here or the picture of the
    // previous case would be compared.
    ASSERT_EQ(r.code, 0) << c.args << ": " << r.output;
    const Image out = Read("out.png");
    ASSERT_EQ(out.width, 5);
    ASSERT_EQ(out.height, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(out.At(x, y), c.expect(input_, x, y)) << c.args << " at " << x << "," << y;
  }
}

TEST_F(Cli, FormatsRoundTrip) {
  for (const char *ext : {"bmp", "png"}) {
    const std::string out = std::string("copy.") + ext;
    // The input blended over itself at alpha 255 is expected back unchanged, so this effect serves
    // as a plain copy and any difference comes from the file format.
    const Result r = RunTool("apply alphablend --alpha 255 " + Path("in.png") + " " + Path(out));
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(Read(out).pixels, input_.pixels) << ext;
  }
  const Result r = RunTool("apply invert " + Path("in.png") + " " + Path("x.jpg"));
  ASSERT_EQ(r.code, 0) << r.output;
  // JPEG is lossy, so the width is compared and not the pixels.
  EXPECT_EQ(Read("x.jpg").width, 5);
}

TEST_F(Cli, ErrorsNameTheProblem) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // tool opens it.
  std::ofstream(Path("junk.png")) << "not a picture";
  const std::string in = Path("in.png"), out = Path("o.png");
  // Mistakes on the command line give code 2, files that cannot be read or written give 1. An
  // unknown output extension counts as the former. Each case looks for a fragment of the message,
  // not its full wording.
  struct Case { std::string args; int code; std::string says; } cases[] = {
      {"", 2, "usage"},
      {"frobnicate", 2, "unknown command"},
      {"apply", 2, "usage"},
      {"apply nosuch " + in + " " + out, 2, "unknown effect 'nosuch'"},
      {"apply invert --bogus 1 " + in + " " + out, 2, "unknown option --bogus"},
      {"apply alphablend --alpha 300 " + in + " " + out, 2, "out of range"},
      {"apply alphablend --alpha ten " + in + " " + out, 2, "not a number"},
      {"apply alphablend --alpha 1.5 " + in + " " + out, 2, "whole number"},
      {"apply invert --key red " + in + " " + out, 2, "#RRGGBB"},
      {"apply invert --flags greysrc " + in + " " + out, 2, "flag 'greysrc'"},
      {"apply invert " + in, 2, "INPUT and OUTPUT"},
      {"apply invert " + in + " " + Path("o.gif"), 2, "unknown output format"},
      {"apply alphamask " + in + " " + out, 2, "needs --mask"},
      {"apply blendpictures " + in + " " + out, 2, "needs --over"},
      {"apply blur --over " + in + " " + in + " " + out, 2, "takes no --over"},
      {"apply invert " + Path("missing.png") + " " + out, 1, "missing.png: cannot open"},
      {"apply invert " + Path("junk.png") + " " + out, 1, "not a PNG, JPEG or BMP"},
      {"apply invert " + in + " " + Path("nodir/o.png"), 1, "cannot write"},
      {"gallery --input " + Path("missing.png") + " " + Path("g"), 1, "cannot open"},
      {"gallery a b", 2, "unexpected argument"},
  };
  for (const auto &c : cases) {
    const Result r = RunTool(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << ": " << r.output;
  }
  for (const char *help : {"--help", "list --help", "apply --help", "apply invert --help", "gallery --help"}) {
    const Result r = RunTool(help);
    EXPECT_EQ(r.code, 0) << help;
    EXPECT_FALSE(r.output.empty()) << help;
  }
}

TEST_F(Cli, ListNamesEveryEffect) {
  const Result r = RunTool("list");
  ASSERT_EQ(r.code, 0);
  // The two spaces and the bracket mark the end of a name, so "blendpictures" cannot stand in for
  // "blendpicture".
  for (const char *name : {"alphablend", "blendin", "alphamask", "createfastmask", "createfastdata", "fastmask",
                           "blendpicture", "blendpictures", "xfastmask", "draw", "drawpreview", "invert",
                           "greyscale", "monochrome", "brightness", "chrome", "hsl", "hslrgb", "blur", "outline",
                           "relief", "bumpmap", "mosaic", "flip", "rotate", "rotate2", "scale", "wave", "shift",
                           "psycho"})
    EXPECT_NE(r.output.find(std::string(name) + "  ("), std::string::npos) << name;
}

TEST_F(Cli, GalleryWritesEveryFileItLists) {
  const Result r = RunTool("gallery " + Path("g"));
  ASSERT_EQ(r.code, 0) << r.output;
  std::ifstream html(Path("g/index.html"));
  std::stringstream text;
  text << html.rdbuf();
  const std::string page = text.str();
  // The iterators below refer to the regex and to the text without copying them, so both are named
  // variables that outlive the loop.
  const std::regex src("src=\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), src); it != std::sregex_iterator(); ++it) {
    const std::string file = (*it)[1];
    Image img;
    EXPECT_EQ(zwtool::ReadImage(Path("g/" + file), img), "") << file;
  }
  // Every effect of the tool has a picture on the page.
  const Result list = RunTool("list");
  // With multiline, ^ matches at the start of each line, and group 1 is the effect's name. Names
  // come from the tool's own list, so an effect added there without a picture in the gallery fails
  // here.
  const std::regex name("^([a-z0-9]+)  \\(", std::regex::multiline);
  for (auto it = std::sregex_iterator(list.output.begin(), list.output.end(), name); it != std::sregex_iterator(); ++it)
    EXPECT_NE(page.find("alt=\"" + std::string((*it)[1]) + "\""), std::string::npos) << (*it)[1];
}

}  // namespace
