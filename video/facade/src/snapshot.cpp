// Snapshot files through stb_image_write, compiled into this library only.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <vector>

#include "decoder.h"

namespace mvp {

bool WriteSnapshotFile(int format, const char* path, const uint8_t* rgba, int width, int height) {
  if (!path || !rgba || width <= 0 || height <= 0) return false;
  switch (format) {
    case 0: {
      // stb writes a 32-bit BMP from four components; the file is 24-bit.
      std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
      for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        rgb[i * 3 + 0] = rgba[i * 4 + 0];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
      }
      return stbi_write_bmp(path, width, height, 3, rgb.data()) != 0;
    }
    case 1:
      return stbi_write_jpg(path, width, height, 4, rgba, 50) != 0;
    case 2:
      return stbi_write_png(path, width, height, 4, rgba, width * 4) != 0;
    default:
      return false;
  }
}

}  // namespace mvp
