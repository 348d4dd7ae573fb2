/* The web viewer's entry points into the library: a file image decoded at a scale into
 * RGBA rows for a canvas, the header's figures as JSON, and the message of a refusal.
 * One picture at a time, held until the next call, as the page shows one file. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "fif/fif.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define WEB_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define WEB_EXPORT
#endif

static uint8_t* rgba;
static uint32_t rgba_width, rgba_height;
static char message[400];
static char figures[600];

static void Refused(const fif_fault* fault) {
  if (fault->bit != FIF_NO_BIT)
    snprintf(message, sizeof message, "%s (record at bit %llu)", fault->what,
             (unsigned long long)fault->bit);
  else
    snprintf(message, sizeof message, "%s", fault->what);
}

/* 0 on success, else the fif_status; the picture or the message stays until the next call. */
WEB_EXPORT int web_decode(const uint8_t* data, size_t bytes, unsigned scale, unsigned passes) {
  free(rgba);
  rgba = NULL;
  rgba_width = rgba_height = 0;
  message[0] = '\0';

  fif_decode_options options;
  fif_decode_options_init(&options);
  options.scale = scale;
  options.passes = passes;
  fif_image image;
  fif_image_init(&image);
  fif_fault fault;
  fif_fault_init(&fault);
  const fif_status status = fif_decode_memory(data, bytes, &options, &image, &fault);
  if (status != FIF_OK) {
    Refused(&fault);
    return (int)status;
  }
  const size_t pixels = (size_t)image.width * image.height;
  rgba = malloc(pixels * 4 + 1);
  if (rgba == NULL) {
    fif_free(image.pixels);
    snprintf(message, sizeof message, "out of memory");
    return FIF_NO_MEMORY;
  }
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* from = image.pixels + image.stride * y;
    uint8_t* to = rgba + (size_t)4 * image.width * y;
    for (uint32_t x = 0; x < image.width; ++x, from += 3, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = 255;
    }
  }
  fif_free(image.pixels);
  rgba_width = image.width;
  rgba_height = image.height;
  return FIF_OK;
}

WEB_EXPORT uint8_t* web_rgba(void) {
  return rgba;
}
WEB_EXPORT uint32_t web_width(void) {
  return rgba_width;
}
WEB_EXPORT uint32_t web_height(void) {
  return rgba_height;
}
WEB_EXPORT const char* web_message(void) {
  return message;
}

/* The header's figures as a JSON object, or NULL with the message set. */
WEB_EXPORT const char* web_info(const uint8_t* data, size_t bytes) {
  fif_info info;
  info.size = sizeof info;
  fif_fault fault;
  fif_fault_init(&fault);
  if (fif_info_memory(data, bytes, &info, &fault) != FIF_OK) {
    Refused(&fault);
    return NULL;
  }
  snprintf(figures, sizeof figures,
           "{\"version\":%u,\"width\":%u,\"height\":%u,\"range\":%u,\"domainStep\":%u,"
           "\"streamLength\":%llu,\"fileSize\":%llu,\"domainCols\":%d,\"domainRows\":%d,"
           "\"colBits\":%u,\"rowBits\":%u,\"blocks\":%llu,\"bitsPerPixel\":%.4f}",
           (unsigned)info.version, (unsigned)info.width, (unsigned)info.height,
           (unsigned)info.range, (unsigned)info.domain_step, (unsigned long long)info.stream_length,
           (unsigned long long)info.file_size, (int)info.domain_cols, (int)info.domain_rows,
           (unsigned)info.col_bits, (unsigned)info.row_bits, (unsigned long long)info.blocks,
           info.bits_per_pixel);
  return figures;
}
