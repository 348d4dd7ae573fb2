/* fif: the fractal image codec as a library.
 *
 * One C99 header, usable from C, C++ and foreign-function interfaces (ctypes, bindgen).
 * Pictures are 8-bit RGB. Decoded rows come top row first unless asked otherwise.
 *
 * Conventions, for every function below:
 *  - A function returns a fif_status; FIF_OK (0) is success, anything else a refusal.
 *  - The last parameter, `fault`, may be NULL. When given, it is filled on every return
 *    (cleared on success) with what went wrong and where.
 *  - Every struct starts with `size`, which the caller sets to sizeof the struct it was
 *    compiled with (the fif_*_init functions do it and set the defaults). The library
 *    reads and writes only the fields that fit in `size`, so later versions can add
 *    fields at the end without breaking programs built against this one. A `size`
 *    smaller than the first version's struct is refused with FIF_INVALID_ARGUMENT.
 *  - Memory the library hands out (decoded pixels, encoded bytes) is released with
 *    fif_free.
 *  - Nothing is printed, no message box is shown, the process is never ended and no
 *    C++ exception leaves the library.
 *  - Every function may be called from several threads at once on different data. The
 *    only process-wide state is the choice of the SIMD kernels, made once, safely, on
 *    first use.
 */
#ifndef FIF_FIF_H
#define FIF_FIF_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(FIF_SHARED_BUILD)
#define FIF_API __declspec(dllexport)
#elif defined(__GNUC__)
#define FIF_API __attribute__((visibility("default")))
#else
#define FIF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version (semantic versioning) ---------------------------------------------- */

#define FIF_VERSION_MAJOR 1
#define FIF_VERSION_MINOR 0
#define FIF_VERSION_PATCH 0
#define FIF_VERSION_STRING "1.0.0"
/* major * 10000 + minor * 100 + patch */
#define FIF_VERSION_NUMBER (FIF_VERSION_MAJOR * 10000 + FIF_VERSION_MINOR * 100 + FIF_VERSION_PATCH)

/* The version of the library actually loaded, as FIF_VERSION_NUMBER counts it. */
FIF_API int fif_version(void);
/* The same as text, "1.0.0". */
FIF_API const char* fif_version_string(void);

/* ---- Status and fault ------------------------------------------------------------ */

typedef enum fif_status {
  FIF_OK = 0,
  FIF_INVALID_ARGUMENT = 1,  /* a NULL pointer, a bad size field or an option out of range */
  FIF_UNSUPPORTED = 2,       /* a valid request this build cannot do (e.g. no RD coder) */
  FIF_BAD_MAGIC = 3,         /* not a .fif file: the magic bytes are missing or wrong */
  FIF_BAD_VERSION = 4,       /* a .fif file of a version this library does not read */
  FIF_BAD_FORMAT = 5,        /* a malformed file: header, stream length or a record */
  FIF_NO_MEMORY = 6,         /* a buffer could not be had */
  FIF_CANNOT_OPEN = 7,       /* the file cannot be opened or read */
  FIF_BUFFER_TOO_SMALL = 8,  /* the caller's pixel buffer cannot hold the picture */
  FIF_TOO_SMALL = 9,         /* the picture holds no whole block of the range size (RD) */
  FIF_TOO_LARGE = 10,        /* the picture is larger than the coder or the format takes */
  FIF_BUDGET_TOO_SMALL = 11, /* no file of this picture is as small as asked (RD) */
  FIF_CANCELLED = 12         /* the progress callback asked to stop */
} fif_status;

/* What a status means, in English, e.g. "malformed file". Never NULL; a static string. */
FIF_API const char* fif_status_string(fif_status status);

/* No bit position: the fault is not in a record of the stream. */
#define FIF_NO_BIT UINT64_MAX

typedef struct fif_fault {
  size_t size;       /* sizeof(fif_fault) */
  fif_status status; /* the status the function returned */
  /* What went wrong, in English, NUL-terminated, e.g. "record code 3 is never written";
   * empty on success. */
  char what[256];
  /* Where: the bit position in the stream at which the faulty record starts, or
   * FIF_NO_BIT when the fault is not in a record. */
  uint64_t bit;
  /* With FIF_BUDGET_TOO_SMALL: the smallest file, in bytes, this picture can have. */
  uint64_t min_bytes;
} fif_fault;

FIF_API void fif_fault_init(fif_fault* fault);

/* Releases memory the library handed out. NULL is allowed. */
FIF_API void fif_free(void* memory);

/* ---- Pictures --------------------------------------------------------------------- */

typedef enum fif_pixel_format {
  FIF_RGB8 = 0, /* three bytes per pixel: red, green, blue */
  FIF_BGR8 = 1  /* three bytes per pixel: blue, green, red */
} fif_pixel_format;

typedef enum fif_orientation {
  FIF_TOP_DOWN = 0, /* the first row in memory is the top row of the picture */
  FIF_BOTTOM_UP = 1 /* the first row in memory is the bottom row (as in a bitmap file) */
} fif_orientation;

/* A picture in memory. For decoding it is filled by the library (see fif_decode_memory);
 * for encoding the caller describes its pixels with it. */
typedef struct fif_image {
  size_t size;                 /* sizeof(fif_image) */
  uint32_t width;              /* pixels across */
  uint32_t height;             /* rows */
  size_t stride;               /* bytes from one row's start to the next; 0: 3 * width */
  uint8_t* pixels;             /* width x height pixels, rows `stride` apart */
  size_t capacity;             /* decoding into the caller's buffer: its size in bytes */
  fif_pixel_format format;     /* FIF_RGB8 unless set */
  fif_orientation orientation; /* FIF_TOP_DOWN unless set */
} fif_image;

/* Sets size, clears the rest: RGB8, top-down, no pixels. */
FIF_API void fif_image_init(fif_image* image);

/* ---- Progress ----------------------------------------------------------------------- */

typedef struct fif_progress {
  size_t size;     /* sizeof(fif_progress) of the library: read only fields within it */
  double fraction; /* of the work done, 0 to 1 */
  /* fif_encode: top-level blocks done and in all, reported in block order, and the
   * stream bits and samples coded so far (a serial run's figures after that block). */
  uint64_t blocks_done;
  uint64_t blocks_total;
  uint64_t bits;
  uint64_t samples;
  /* Text the coder gives with this step, or "" (never NULL): fif_encode's lines of the
   * coder for this block ("\n**2**\n", "\n**Low**\n"), fif_encode_rd's line on an
   * iteration. Valid during the call only. */
  const char* text;
} fif_progress;

/* Called by the coders as the work goes on, on the calling thread or one of the
 * library's, but never by two threads at once, and in order. Return 0 to go on,
 * non-zero to cancel: the function then returns FIF_CANCELLED soon after, having
 * released everything it allocated. */
typedef int (*fif_progress_fn)(const fif_progress* progress, void* user);

/* ---- Information ------------------------------------------------------------------ */

typedef struct fif_info {
  size_t size; /* sizeof(fif_info) */
  /* The header's fields. */
  uint32_t version;
  uint32_t width;  /* coded width, a multiple of range */
  uint32_t height; /* coded height, a multiple of range */
  uint32_t range;  /* R: side of the top-level blocks */
  uint32_t reserved;
  uint32_t domain_step;   /* S */
  uint64_t stream_length; /* N: stream bytes the header announces */
  /* Derived. */
  uint64_t file_size;      /* bytes given, or read from the file (at most 17 + N) */
  uint64_t stream_present; /* stream bytes actually present, at most N */
  int32_t domain_cols;     /* domain positions across; below 1: none */
  int32_t domain_rows;     /* domain positions down; below 1: none */
  uint32_t col_bits;       /* width of a Match record's column index */
  uint32_t row_bits;       /* width of a Match record's row index */
  uint64_t blocks;         /* top-level blocks per plane */
  double bits_per_pixel;   /* 8 x (17 + N) / (width x height); 0 for an empty picture */
} fif_info;

/* Reads the header of a file image in memory and derives its values, without decoding.
 * Refuses what the decoder refuses in the header (FIF_BAD_MAGIC, FIF_BAD_VERSION,
 * FIF_BAD_FORMAT); a stream shorter than announced is not a refusal here (see
 * stream_present). `info->size` must be set. */
FIF_API fif_status fif_info_memory(const void* data, size_t bytes, fif_info* info,
                                   fif_fault* fault);
/* The same for the file at `path` (FIF_CANNOT_OPEN): only its header is held; the
 * stream bytes present are told by the file's size (a pipe is read through and
 * counted). */
FIF_API fif_status fif_info_file(const char* path, fif_info* info, fif_fault* fault);

/* ---- Decoding --------------------------------------------------------------------- */

typedef struct fif_decode_options {
  size_t size;     /* sizeof(fif_decode_options) */
  unsigned passes; /* decoding passes, 10 by default (what the viewer does); 0..1000 */
  /* Magnification, a whole number 1..16 (default 1): the file's maps run at scale
   * times the coded size, so each pixel of the file becomes scale x scale pixels. A
   * picture that would exceed 65535 pixels a side or 2^26 pixels at the scale is
   * FIF_TOO_LARGE. */
  unsigned scale;
  /* Output size; 0, 0 (default): the natural one, the file's size times scale. Either
   * alone (the other 0) keeps the picture's proportions; each at most 65535, and only
   * with scale 1 (FIF_INVALID_ARGUMENT otherwise). The maps run at the smallest whole
   * scale whose picture is at least that large both ways (more than 16 is FIF_TOO_LARGE,
   * as is a picture too large at that scale); a size of a whole scale is that scale's
   * picture untouched, any other is reduced from it with a Lanczos-3 filter whose
   * window is widened by the reduction. An empty picture has no size to reach
   * (FIF_INVALID_ARGUMENT). */
  uint32_t width;
  uint32_t height;
  /* Called before decoding (fraction 0) and after it (1); non-zero cancels. May be
   * NULL. */
  fif_progress_fn progress;
  void* user; /* handed to progress */
  /* Non-zero: soften the seams between blocks after the last pass, a post-filter for
   * pictures decoded at a scale (default 0: the picture the maps make). Added after the
   * first version: a struct of the first version's size is read with it 0. */
  int smooth_edges;
} fif_decode_options;

/* Defaults: 10 passes, scale 1, natural size, no progress. */
FIF_API void fif_decode_options_init(fif_decode_options* options);

/* Decodes a whole file image held in memory. `options` may be NULL for the defaults.
 *
 * `image` (size set, e.g. by fif_image_init) chooses where the pixels go:
 *  - image->pixels NULL: the library allocates them; image->stride is used when at
 *    least 3 x width, else rows are packed. Release image->pixels with fif_free.
 *  - image->pixels set: the caller's buffer of image->capacity bytes, rows
 *    image->stride apart (0: packed). When it cannot hold the picture the result is
 *    FIF_BUFFER_TOO_SMALL and image->width, image->height tell the size needed.
 * image->format and image->orientation choose the layout (RGB, top row first, unless
 * set). On success image->width, image->height and image->stride describe the picture.
 * On failure nothing is allocated and image->pixels is as it was. */
FIF_API fif_status fif_decode_memory(const void* data, size_t bytes,
                                     const fif_decode_options* options, fif_image* image,
                                     fif_fault* fault);

/* The same for the file at `path`. */
FIF_API fif_status fif_decode_file(const char* path, const fif_decode_options* options,
                                   fif_image* image, fif_fault* fault);

/* ---- Encoding: the standard coder ------------------------------------------------- */

typedef struct fif_encode_options {
  size_t size;    /* sizeof(fif_encode_options) */
  unsigned range; /* R: a power of two 1..128, default 16 */
  unsigned step;  /* S: distance between domain positions, 1..255, default 4 */
  /* T: error tolerance, default 0.001. Taken in single precision, as the console
   * encoder reads it. */
  double tolerance;
  int best;                 /* F: non-zero (default) = best match over all candidates */
  unsigned threads;         /* threads that code blocks; 0 (default): one per core */
  fif_progress_fn progress; /* after every top-level block; may be NULL */
  void* user;
  /* Non-zero: the plain search of every candidate on one thread, the reference the
   * fast search is checked against (same bytes, far slower). Default 0. */
  int reference;
} fif_encode_options;

/* Defaults: [16,4,0.001,1], every core, no progress. */
FIF_API void fif_encode_options_init(fif_encode_options* options);

/* Codes a picture into the bytes of a .fif file: exactly the bytes the console encoder
 * writes for a bitmap of the same picture with the same R, S, T, F, whatever the thread
 * count. Like it, the coded picture is the largest multiple of R in each direction that
 * fits, kept from the bottom-left corner: the top `height % R` rows and the right
 * `width % R` columns are left out. A picture smaller than R gives a valid file of an
 * empty picture.
 *
 * `picture` describes the input: width, height (at most 32767 x 65535 and 2^26 pixels),
 * pixels, stride (0: packed), format and orientation. `options` may be NULL for the
 * defaults. On success *out_data (release with fif_free) and *out_bytes hold the file. */
FIF_API fif_status fif_encode(const fif_image* picture, const fif_encode_options* options,
                              void** out_data, size_t* out_bytes, fif_fault* fault);

/* ---- Encoding: the rate-distortion coder ------------------------------------------ */

typedef enum fif_rd_target {
  FIF_RD_LAMBDA = 0, /* minimise squared error + lambda x bits (default, lambda 100) */
  FIF_RD_SIZE = 1,   /* the best picture whose file is at most `bytes` long */
  FIF_RD_BPP = 2,    /* the same with bytes = bpp x coded pixels / 8 */
  FIF_RD_PSNR = 3    /* the smallest file that decodes to at least `psnr` dB */
} fif_rd_target;

typedef struct fif_rd_options {
  size_t size; /* sizeof(fif_rd_options) */
  fif_rd_target target;
  double lambda;            /* FIF_RD_LAMBDA: 0..1e12, default 100 */
  uint64_t bytes;           /* FIF_RD_SIZE: at least 1 */
  double bpp;               /* FIF_RD_BPP: 1e-6..1000 */
  double psnr;              /* FIF_RD_PSNR: 1..200 dB */
  unsigned range;           /* top-level block side, a power of two 1..128; 0 (default): by size */
  unsigned step;            /* domain step 1..255; 0 (default): about 7 bits per domain index */
  unsigned threads;         /* 1..1024; 0 (default): every core */
  unsigned iterations;      /* searches against a refreshed domain source, 1..100, default 20 */
  unsigned candidates;      /* candidates per block measured exactly, 1..128, default 32 */
  unsigned max_scale;       /* largest scale field tried, 1..127, default 64 */
  double blend;             /* how far each domain source moves to the decoded one, 0..1, 0.3 */
  unsigned polish;          /* rounds of block-by-block refinement, 0..100, default 8 */
  fif_progress_fn progress; /* fraction done, and a line per iteration; may be NULL */
  void* user;
} fif_rd_options;

/* Defaults: lambda 100 and the rest as fiftool encode --rd has them. */
FIF_API void fif_rd_options_init(fif_rd_options* options);

/* What the rate-distortion coder reports besides the file. */
typedef struct fif_rd_result {
  size_t size;    /* sizeof(fif_rd_result) */
  unsigned range; /* R and S of the file */
  unsigned step;
  double lambda;         /* lambda of the chosen coding */
  double psnr;           /* of the decoded picture against the input, pooled RGB, dB */
  uint64_t bits;         /* stream bits of all records */
  unsigned iteration;    /* which search produced the file, 0 = against the input */
  uint64_t coded_pixels; /* width x height of the coded picture */
} fif_rd_result;

FIF_API void fif_rd_result_init(fif_rd_result* result);

/* Codes a picture for a rate-distortion target into the bytes of an ordinary .fif
 * file, as fiftool encode --rd does (the same crop as fif_encode). Pictures up to
 * 2^26 pixels. `result` may be NULL. With FIF_RD_PSNR a target no coding reaches is
 * not a refusal: the file is the most exact coding and result->psnr tells. Refusals:
 * FIF_TOO_SMALL, FIF_TOO_LARGE, FIF_INVALID_ARGUMENT (bad options or range/step that
 * do not fit the format), FIF_BUDGET_TOO_SMALL (fault->min_bytes tells the smallest),
 * FIF_CANCELLED; FIF_UNSUPPORTED where the build has no RD coder. */
FIF_API fif_status fif_encode_rd(const fif_image* picture, const fif_rd_options* options,
                                 void** out_data, size_t* out_bytes, fif_rd_result* result,
                                 fif_fault* fault);

#ifdef __cplusplus
}
#endif

#endif /* FIF_FIF_H */
