// The gdk-pixbuf loader module for .fif pictures, over the library's C API: every
// program that loads pictures through gdk-pixbuf (GNOME's viewers, file managers'
// thumbnails) reads .fif files with it once gdk-pixbuf-query-loaders has listed it.
//
// Loading is incremental, as gdk-pixbuf feeds files: the header is checked as soon as
// its 17 bytes are there, so that anything else is refused at once; the picture is
// decoded when the stream the header announces is complete (all passes need the
// whole stream), and bytes after it are ignored, as every reader of the format does.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <fif/fif.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kHeaderBytes = 17;

struct Context {
  GdkPixbufModuleSizeFunc sizeFunc;
  GdkPixbufModulePreparedFunc preparedFunc;
  GdkPixbufModuleUpdatedFunc updatedFunc;
  gpointer user;
  std::vector<std::uint8_t> bytes;
  std::size_t want = kHeaderBytes;  // the header first, then the header and the stream
  bool headerChecked = false;
  bool sizeOnly = false;  // the caller wanted the size alone
  bool done = false;
};

void SetError(GError** error, fif_status status, const fif_fault& fault) {
  const bool notOurs = status == FIF_BAD_MAGIC || status == FIF_BAD_VERSION;
  const int code = notOurs                   ? GDK_PIXBUF_ERROR_UNKNOWN_TYPE
                   : status == FIF_NO_MEMORY ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
                   : status == FIF_TOO_LARGE ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
                                             : GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
  g_set_error(error, GDK_PIXBUF_ERROR, code, "FIF picture: %s",
              fault.what[0] != '\0' ? fault.what : fif_status_string(status));
}

void ReleasePixels(guchar* pixels, gpointer) {
  fif_free(pixels);
}

// The header is ours and the decoder reads it: from now on the stream is awaited.
gboolean CheckHeader(Context* c, GError** error) {
  fif_info info;
  info.size = sizeof info;
  fif_fault fault;
  fif_fault_init(&fault);
  const fif_status status = fif_info_memory(c->bytes.data(), c->bytes.size(), &info, &fault);
  if (status != FIF_OK) {
    SetError(error, status, fault);
    return FALSE;
  }
  if (info.width == 0 || info.height == 0) {
    g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                "FIF picture: the picture is empty (%ux%u)", info.width, info.height);
    return FALSE;
  }
  c->headerChecked = true;
  c->want = kHeaderBytes + info.stream_length;
  int width = static_cast<int>(info.width);
  int height = static_cast<int>(info.height);
  if (c->sizeFunc != nullptr) c->sizeFunc(&width, &height, c->user);
  c->sizeOnly = width == 0 || height == 0;
  return TRUE;
}

gboolean Decode(Context* c, GError** error) {
  c->done = true;
  fif_image image;
  fif_image_init(&image);
  fif_fault fault;
  fif_fault_init(&fault);
  const fif_status status =
      fif_decode_memory(c->bytes.data(), c->bytes.size(), nullptr, &image, &fault);
  std::vector<std::uint8_t>().swap(c->bytes);
  if (status != FIF_OK) {
    SetError(error, status, fault);
    return FALSE;
  }
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(image.pixels, GDK_COLORSPACE_RGB, FALSE, 8, width, height,
                               static_cast<int>(image.stride), ReleasePixels, nullptr);
  if (pixbuf == nullptr) {
    fif_free(image.pixels);
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "FIF picture: out of memory");
    return FALSE;
  }
  if (c->preparedFunc != nullptr) c->preparedFunc(pixbuf, nullptr, c->user);
  if (c->updatedFunc != nullptr) c->updatedFunc(pixbuf, 0, 0, width, height, c->user);
  g_object_unref(pixbuf);
  return TRUE;
}

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer user, GError**) {
  return new Context{sizeFunc, preparedFunc, updatedFunc, user, {}};
}

gboolean LoadIncrement(gpointer context, const guchar* buffer, guint size, GError** error) {
  auto* c = static_cast<Context*>(context);
  while (size > 0 && !c->done && !c->sizeOnly) {
    const std::size_t room = c->want - c->bytes.size();
    const std::size_t take = size < room ? size : room;
    c->bytes.insert(c->bytes.end(), buffer, buffer + take);
    buffer += take;
    size -= static_cast<guint>(take);
    if (c->bytes.size() < c->want) break;
    if (!c->headerChecked) {
      if (!CheckHeader(c, error)) return FALSE;
      if (c->bytes.size() < c->want) continue;
    }
    if (!c->sizeOnly) return Decode(c, error);
  }
  return TRUE;
}

gboolean StopLoad(gpointer context, GError** error) {
  auto* c = static_cast<Context*>(context);
  gboolean ok = TRUE;
  if (!c->done && !c->sizeOnly) {
    if (!c->headerChecked && c->bytes.size() < kHeaderBytes) {
      // The header's own checks say the most a short file allows (magic, version).
      fif_fault fault;
      fif_fault_init(&fault);
      fif_info info;
      info.size = sizeof info;
      const fif_status status = fif_info_memory(c->bytes.data(), c->bytes.size(), &info, &fault);
      SetError(error, status == FIF_OK ? FIF_BAD_FORMAT : status, fault);
      ok = FALSE;
    } else {
      // A stream shorter than announced: the decoder decides.
      ok = (c->headerChecked || CheckHeader(c, error)) && (c->sizeOnly || Decode(c, error));
    }
  }
  delete c;
  return ok;
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);

void fill_vtable(GdkPixbufModule* module) {
  module->begin_load = BeginLoad;
  module->stop_load = StopLoad;
  module->load_increment = LoadIncrement;
}

void fill_info(GdkPixbufFormat* info) {
  static GdkPixbufModulePattern signature[] = {
      {const_cast<char*>("zq"), const_cast<char*>("  "), 80},
      {nullptr, nullptr, 0},
  };
  static const gchar* mimeTypes[] = {"image/x-fif", nullptr};
  static const gchar* extensions[] = {"fif", nullptr};
  info->name = const_cast<gchar*>("fif");
  info->signature = signature;
  info->description = const_cast<gchar*>("FIF fractal image");
  info->mime_types = const_cast<gchar**>(mimeTypes);
  info->extensions = const_cast<gchar**>(extensions);
  info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
  info->license = const_cast<gchar*>("");
}

}  // extern "C"
