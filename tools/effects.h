// The effects the tool can apply: each drawing export with its parameters,
// defaults and ranges, and how its surfaces are set up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/image_io.h"

namespace zwtool {

enum class Kind {
  Int,       // whole number
  Float,     // single precision
  Double,    // double precision
  Pixel,     // colour #RRGGBB, passed as a pixel word (red in bits 16-23)
  ColorRef,  // colour #RRGGBB, passed as a COLORREF (red in bits 0-7)
};

struct Param {
  std::string name;
  Kind kind;
  double def;
  double min;
  double max;
  std::string help;
};

// What an effect needs besides the input picture.
enum class Extra { None, Over, Mask };

struct Values;
struct Job;

struct Effect {
  std::string name;        // command-line name
  std::string exportName;  // the library export it calls
  std::string summary;
  std::vector<Param> params;
  std::vector<std::string> flags;  // flag names it honours
  Extra needs = Extra::None;       // required second picture
  bool takesOver = true;           // --over/--background accepted
  std::function<std::string(Job &)> run;
};

struct Values {
  std::map<std::string, double> num;
  uint32_t flags = 0;
  bool keyGiven = false;
  double Get(const std::string &name) const { return num.at(name); }
  int32_t Int(const std::string &name) const { return static_cast<int32_t>(num.at(name)); }
  uint32_t Colour(const std::string &name) const { return static_cast<uint32_t>(num.at(name)); }
};

struct Job {
  const Image *input = nullptr;
  const Image *over = nullptr;  // null when not given
  const Image *mask = nullptr;
  Values values;
  Image result;
};

const std::vector<Effect> &Effects();
const Effect *FindEffect(const std::string &name);

// Flag names and their bits.
const std::map<std::string, uint32_t> &FlagBits();

// Parses "#RRGGBB" (or "RRGGBB") into 0xRRGGBB.
std::optional<uint32_t> ParseColour(const std::string &text);
std::string FormatParam(const Param &p, double value);

// Applies `effect` with every parameter default, then `args` ("--name value"
// pairs and "--flags a,b"); returns an error text or "".
std::string ParseParams(const Effect &effect, const std::vector<std::string> &args, Values &out);

}  // namespace zwtool
