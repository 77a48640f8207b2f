/*
 * Converts PNG, JPEG and BMP files to and from one pixel form, 0xRRGGBB words with a zero top byte
 * on reading. ReadImage chooses the decoder by the first bytes of the file, whereas WriteImage
 * chooses the encoder by the extension. Errors travel as text that starts with the path, and an
 * empty text means success. The readers check the size before they allocate pixels, and libjpeg
 * errors come back through a jump from JpegFail into the function that made the call.
 */
#include "tools/image_io.h"

#include <png.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace zwtool {
namespace {

// The cast to unsigned char matters because tolower is undefined for negative values, which plain
// char can give for bytes above 127.
std::string Lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Extension(const std::string &path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a folder, so "out.d/pic" has no extension, while
  // "a/B.PNG" gives "png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot + 1));
}

// The 64-bit parameters keep a huge unsigned size from a file header from turning negative, so it
// fails here before the readers narrow it to int32_t.
bool SizeOk(int64_t w, int64_t h) { return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide; }

std::string TooLarge(const std::string &path, int64_t w, int64_t h) {
  return path + ": picture size " + std::to_string(w) + " x " + std::to_string(h) +
         " is outside 1.." + std::to_string(kMaxSide) + " per side";
}

std::string ReadPng(const std::string &path, Image &out) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    return path + ": not a readable PNG (" + png.message + ")";
  if (!SizeOk(png.width, png.height)) {
    // Stopping between the begin and finish calls leaves libpng's read state allocated, so it has
    // to be freed by hand on this path.
    png_image_free(&png);
    return TooLarge(path, png.width, png.height);
  }
  png.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: a little-endian pixel word
  out.width = static_cast<int32_t>(png.width);
  out.height = static_cast<int32_t>(png.height);
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr))
    return path + ": damaged PNG (" + png.message + ")";
  // Alpha is dropped, not blended: 0x80FF0000 becomes 0xFF0000, and transparent pixels show their
  // stored colour.
  for (uint32_t &p : out.pixels) p &= 0xFFFFFFu;
  return "";
}

// The manager must stay the first member, because JpegFail receives a pointer to it and casts that
// to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would exit the process. It must not return to libjpeg,
// so it saves the message and jumps to the setjmp of the calling function.
void JpegFail(j_common_ptr info) {
  auto *err = reinterpret_cast<JpegError *>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libjpeg reports errors by longjmp: only plain data lives in this frame.
std::string ReadJpeg(const std::string &path, Image &out) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return path + ": cannot open for reading";
  jpeg_decompress_struct info;
  JpegError err;
  // The handler is installed before jpeg_create_decompress, since that call can already report an
  // error.
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return path + ": damaged JPEG (" + err.message + ")";
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file.get());
  jpeg_read_header(&info, TRUE);
  if (!SizeOk(info.image_width, info.image_height)) {
    const std::string msg = TooLarge(path, info.image_width, info.image_height);
    jpeg_destroy_decompress(&info);
    return msg;
  }
  // Set after the header is read, which fills in the defaults, and before decompression starts.
  // Grey pictures then also arrive as three bytes per pixel, as the row buffer expects.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int32_t>(info.output_width);
  out.height = static_cast<int32_t>(info.output_height);
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  row.resize(static_cast<size_t>(out.width) * 3);
  while (info.output_scanline < info.output_height) {
    // The row number is taken before jpeg_read_scanlines, which advances output_scanline.
    const int32_t y = static_cast<int32_t>(info.output_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (int32_t x = 0; x < out.width; ++x)
      out.At(x, y) = (uint32_t{row[3 * x]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x + 2];
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return "";
}

std::string ReadBmp(const std::string &path, Image &out) {
  int w = 0, h = 0, channels = 0;
  // Only the header is examined here, so an oversized picture is refused before stbi_load decodes
  // it.
  if (!stbi_info(path.c_str(), &w, &h, &channels))
    return path + ": not a readable BMP (" + stbi_failure_reason() + ")";
  if (!SizeOk(w, h)) return TooLarge(path, w, h);
  std::unique_ptr<unsigned char, void (*)(void *)> data(stbi_load(path.c_str(), &w, &h, &channels, 3),
                                                        stbi_image_free);
  if (!data) return path + ": damaged BMP (" + stbi_failure_reason() + ")";
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<size_t>(w) * h);
  const unsigned char *p = data.get();
  for (size_t k = 0; k < out.pixels.size(); ++k, p += 3)
    out.pixels[k] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  return "";
}

// The casts keep the low 8 bits, so 0x123456 becomes the bytes 12, 34, 56 in hex and a top byte is
// lost. The encoders read width * height * 3 bytes from the result, so pixels must hold width *
// height entries.
std::vector<uint8_t> Rgb(const Image &image) {
  std::vector<uint8_t> rgb(image.pixels.size() * 3);
  for (size_t k = 0; k < image.pixels.size(); ++k) {
    rgb[3 * k] = static_cast<uint8_t>(image.pixels[k] >> 16);
    rgb[3 * k + 1] = static_cast<uint8_t>(image.pixels[k] >> 8);
    rgb[3 * k + 2] = static_cast<uint8_t>(image.pixels[k]);
  }
  return rgb;
}

std::string WriteJpeg(const std::string &path, const Image &image) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return path + ": cannot open for writing";
  // Built before setjmp and not changed afterwards, so it is still valid and is freed normally
  // when an error jumps back.
  const std::vector<uint8_t> rgb = Rgb(image);
  jpeg_compress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    return path + ": cannot write JPEG (" + err.message + ")";
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file.get());
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set earlier; they also reset the quality, so
  // that is set later.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 92, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Rows are packed without padding: at width 100, row 2 starts at byte 600. The const_cast only
    // satisfies the JSAMPROW type.
    JSAMPROW rows[1] = {const_cast<uint8_t *>(rgb.data()) + static_cast<size_t>(info.next_scanline) * image.width * 3};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return "";
}

}  // namespace

std::string ReadImage(const std::string &path, Image &out) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return path + ": cannot open (does the file exist and is it readable?)";
  unsigned char magic[8] = {};
  const size_t n = std::fread(magic, 1, sizeof magic, file.get());
  // The decoders open the path again themselves, so this handle is closed first.
  file.reset();
  // The old picture is discarded before decoding, and a decoder that fails midway can leave a
  // partly filled one, so out is meaningful only when the returned text is empty.
  out = Image{};
  if (n >= 8 && std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) return ReadPng(path, out);
  if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return ReadJpeg(path, out);
  if (n >= 2 && magic[0] == 'B' && magic[1] == 'M') return ReadBmp(path, out);
  return path + ": not a PNG, JPEG or BMP picture";
}

// This list has to match the formats handled in WriteImage.
bool WritableExtension(const std::string &path) {
  const std::string ext = Extension(path);
  return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "bmp";
}

std::string WriteImage(const std::string &path, const Image &image) {
  // Checked before the format, so an empty picture gives the size error whatever the extension,
  // and the unsigned casts below get no negative side.
  if (!SizeOk(image.width, image.height)) return TooLarge(path, image.width, image.height);
  const std::string ext = Extension(path);
  if (ext == "png") {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    const std::vector<uint8_t> rgb = Rgb(image);
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr))
      return path + ": cannot write PNG (" + png.message + ")";
    return "";
  }
  if (ext == "jpg" || ext == "jpeg") return WriteJpeg(path, image);
  if (ext == "bmp") {
    const std::vector<uint8_t> rgb = Rgb(image);
    if (!stbi_write_bmp(path.c_str(), image.width, image.height, 3, rgb.data()))
      return path + ": cannot write BMP";
    return "";
  }
  return path + ": unknown output format (use .png, .jpg or .bmp)";
}

}  // namespace zwtool
