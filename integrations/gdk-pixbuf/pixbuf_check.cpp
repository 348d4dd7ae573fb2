// Checks for the installed gdk-pixbuf loader, run by integrations/test.sh with
// GDK_PIXBUF_MODULE_FILE set to the private prefix's loader cache. Knows nothing of the
// format: everything goes through gdk-pixbuf, as in any GTK program.
//   pixbuf_check same IN WANT    IN loads to exactly the pixels of WANT (a PNG) from the
//                                file, through the loader fed one byte at a time, and
//                                in random chunks; the file's format is fif
//   pixbuf_check refuse IN       IN gives a GError both ways, and no picture
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

bool Fail(const std::string& what) {
  std::fprintf(stderr, "pixbuf_check: %s\n", what.c_str());
  return false;
}

std::vector<guchar> ReadAll(const char* path) {
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(path, &data, &size, nullptr)) return {};
  std::vector<guchar> bytes(data, data + size);
  g_free(data);
  return bytes;
}

bool SamePixels(const std::string& what, GdkPixbuf* got, GdkPixbuf* want) {
  if (got == nullptr) return Fail(what + ": no picture");
  const int w = gdk_pixbuf_get_width(want);
  const int h = gdk_pixbuf_get_height(want);
  if (gdk_pixbuf_get_width(got) != w || gdk_pixbuf_get_height(got) != h)
    return Fail(what + ": other size");
  if (gdk_pixbuf_get_n_channels(got) != 3 || gdk_pixbuf_get_has_alpha(got))
    return Fail(what + ": not RGB without alpha");
  for (int y = 0; y < h; ++y) {
    const guchar* a = gdk_pixbuf_read_pixels(got) + y * gdk_pixbuf_get_rowstride(got);
    const guchar* b = gdk_pixbuf_read_pixels(want) + y * gdk_pixbuf_get_rowstride(want);
    if (std::memcmp(a, b, 3 * static_cast<size_t>(w)) != 0)
      return Fail(what + ": row " + std::to_string(y) + " differs");
  }
  return true;
}

// The loader fed in chunks of the sizes `next` gives. Returns the picture (a new
// reference) or nullptr with *error set.
template <typename Next>
GdkPixbuf* LoadInChunks(const std::vector<guchar>& bytes, Next next, GError** error) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = true;
  for (size_t at = 0; ok && at < bytes.size();) {
    size_t n = next();
    if (n > bytes.size() - at) n = bytes.size() - at;
    ok = gdk_pixbuf_loader_write(loader, bytes.data() + at, n, error) != FALSE;
    at += n;
  }
  // Closed in any case; after a failed write the first error is the one kept.
  GError* closing = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader, ok ? error : &closing) != FALSE;
  if (closing != nullptr) g_error_free(closing);
  GdkPixbuf* pixbuf = ok && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

bool Same(const char* in, const char* wantPath) {
  GError* error = nullptr;
  GdkPixbuf* want = gdk_pixbuf_new_from_file(wantPath, &error);
  if (want == nullptr) return Fail(std::string(wantPath) + ": " + error->message);

  bool ok = true;
  int width = 0;
  int height = 0;
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(in, &width, &height);
  if (format == nullptr || std::strcmp(gdk_pixbuf_format_get_name(format), "fif") != 0 ||
      width != gdk_pixbuf_get_width(want) || height != gdk_pixbuf_get_height(want))
    ok = Fail(std::string(in) + ": not found as a fif picture of its size");

  GdkPixbuf* fromFile = gdk_pixbuf_new_from_file(in, &error);
  if (fromFile == nullptr) ok = Fail(std::string(in) + ": " + error->message);
  ok = SamePixels(std::string(in) + " from the file", fromFile, want) && ok;

  const std::vector<guchar> bytes = ReadAll(in);
  GdkPixbuf* byBytes = LoadInChunks(
      bytes, [] { return size_t{1}; }, &error);
  if (byBytes == nullptr) ok = Fail(std::string(in) + ", byte by byte: " + error->message);
  ok = SamePixels(std::string(in) + " byte by byte", byBytes, want) && ok;

  std::mt19937 random(static_cast<unsigned>(bytes.size()));
  std::uniform_int_distribution<size_t> chunk(1, 4096);
  for (int round = 0; round < 3; ++round) {
    GdkPixbuf* byChunks = LoadInChunks(
        bytes, [&] { return chunk(random); }, &error);
    if (byChunks == nullptr) ok = Fail(std::string(in) + ", in chunks: " + error->message);
    ok = SamePixels(std::string(in) + " in random chunks", byChunks, want) && ok;
    if (byChunks != nullptr) g_object_unref(byChunks);
  }
  for (GdkPixbuf* p : {want, fromFile, byBytes})
    if (p != nullptr) g_object_unref(p);
  if (error != nullptr) g_error_free(error);
  return ok;
}

bool Refuse(const char* in) {
  GError* error = nullptr;
  GdkPixbuf* fromFile = gdk_pixbuf_new_from_file(in, &error);
  if (fromFile != nullptr || error == nullptr)
    return Fail(std::string(in) + ": loaded, though it should be refused");
  std::printf("%s: %s\n", in, error->message);
  g_clear_error(&error);
  const std::vector<guchar> bytes = ReadAll(in);
  GdkPixbuf* byBytes = LoadInChunks(
      bytes, [] { return size_t{1}; }, &error);
  if (byBytes != nullptr || error == nullptr)
    return Fail(std::string(in) + ": the loader took it, though it should refuse it");
  std::printf("%s, byte by byte: %s\n", in, error->message);
  g_error_free(error);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "same") == 0) return Same(argv[2], argv[3]) ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "refuse") == 0) return Refuse(argv[2]) ? 0 : 1;
  std::fprintf(stderr, "usage: pixbuf_check same IN WANT.png | refuse IN\n");
  return 2;
}
