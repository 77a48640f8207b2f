/*
 * Picks one set of colour kernels per process, the widest the CPU checks allow, and hands the same
 * table to every caller.
 */
#include "colour/colour_twins.h"

#include "colour/chrome.h"
#include "colour/hsl.h"
#include "colour/point_filters.h"
#include "core/cpu.h"

namespace zw {

namespace {

ColourKernelTable Choose() {
  if (UseAvx2())
    return {InvertBufferAvx2, GreyScaleBufferAvx2, MonochromeBufferAvx2, HslBufferAvx2, ChromeBufferAvx2};
  if (UseSse2())
    return {InvertBufferSse2, GreyScaleBufferSse2, MonochromeBufferSse2, HslBufferSse2, ChromeBufferSse2};
  return {InvertBufferReference, GreyScaleBufferReference, MonochromeBufferReference,
          HslBufferReference, ChromeBufferReference};
}

}  // namespace

const ColourKernelTable &ColourKernels() {
  // The first call runs Choose; C++ guarantees a single initialisation even when threads race
  // here.
  static const ColourKernelTable table = Choose();
  return table;
}

}  // namespace zw
