/*
 * Writes RGB images through libpng's row interface and reads them through its simplified one. The
 * writer uses the __real_ file calls, so its paths are taken as host paths and not mapped under
 * the root again. Both directions report failure as false.
 */
#include "png_image.h"

#include <png.h>

#include <cstdio>

#include "real_libc.h"
#include "sim_files.h"

namespace host {

std::vector<int> RgbImage::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0};
  // In an image 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
  const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  return {p[0], p[1], p[2]};
}

bool WritePng(const std::string& path, const RgbImage& image) {
  // Written to a temporary and renamed, so a reader never sees half a picture.
  std::string temp = path + ".part";
  FILE* out = __real_fopen(temp.c_str(), "wb");
  if (out == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A libpng error while writing jumps back here with a non-zero setjmp result, which makes ok
  // false and leads straight to the cleanup.
  bool ok = png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0;
  if (ok) {
    png_init_io(png, out);
    // Frames are written often; speed matters more than size.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
      png_write_row(png, &image.rgb[static_cast<size_t>(y) * image.width * 3]);
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  // Closing flushes the stdio buffer, so it has to come before the rename that makes the picture
  // visible.
  std::fclose(out);
  // On failure only the temporary is removed; an earlier picture at path stays as it was.
  if (!ok || __real_rename(temp.c_str(), path.c_str()) != 0) {
    __real_unlink(temp.c_str());
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, RgbImage* image) {
  png_image reader{};
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&reader, path.c_str())) return false;
  // libpng converts grey, palette and other layouts to this format. It must be set before
  // PNG_IMAGE_SIZE, which computes the buffer size from it.
  reader.format = PNG_FORMAT_RGB;
  image->width = static_cast<int>(reader.width);
  image->height = static_cast<int>(reader.height);
  image->rgb.assign(PNG_IMAGE_SIZE(reader), 0);
  // Row stride 0 means packed rows. With no background given, transparent pixels are blended onto
  // the buffer, which was filled with black.
  bool ok = png_image_finish_read(&reader, nullptr, image->rgb.data(), 0, nullptr) != 0;
  png_image_free(&reader);
  return ok;
}

}  // namespace host
