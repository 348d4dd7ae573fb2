/* decode_to_ppm IN.fif OUT.ppm: decodes a picture with libfif and writes it as a
 * binary PPM. Build: cc decode_to_ppm.c $(pkg-config --cflags --libs fif) */
#include <fif/fif.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: decode_to_ppm IN.fif OUT.ppm\n");
    return 2;
  }
  fif_image image;
  fif_fault fault;
  fif_image_init(&image); /* RGB, top row first, pixels allocated by the library */
  fif_fault_init(&fault);
  fif_status status = fif_decode_file(argv[1], NULL, &image, &fault);
  if (status != FIF_OK) {
    fprintf(stderr, "%s: %s (%s)\n", argv[1], fif_status_string(status), fault.what);
    return 1;
  }
  FILE* out = fopen(argv[2], "wb");
  int ok = out != NULL;
  if (ok) {
    fprintf(out, "P6\n%u %u\n255\n", (unsigned)image.width, (unsigned)image.height);
    for (uint32_t y = 0; y < image.height && ok; ++y)
      ok = fwrite(image.pixels + y * image.stride, 3, image.width, out) == image.width;
    ok = fclose(out) == 0 && ok;
  }
  fif_free(image.pixels);
  if (!ok) {
    fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
