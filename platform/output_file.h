#pragma once
// Every file a program writes goes through OutputFile, so that an output is whole or
// untouched and nothing else is harmed by writing it:
//
// - an existing regular file is replaced in one step (rename) once the new bytes are
//   complete and synced, keeping its permission bits and, where the process may, its
//   owner; a file with several hard links is instead overwritten in place after the
//   new bytes are complete, so that every name keeps seeing the one file;
// - a symbolic link is followed, and its target (also a missing one) is written the
//   same way; the link stays a link;
// - an existing output that is not a regular file (character device, FIFO, socket, a
//   terminal) is written directly, in order, and never replaced: /dev/null,
//   /dev/stdout and pipes work;
// - the pending bytes live in an anonymous file where the system has them (Linux
//   O_TMPFILE), so that not even SIGKILL leaves anything behind; elsewhere in a named
//   temporary file beside the output, removed on every error path and on SIGINT,
//   SIGTERM, SIGHUP and SIGXFSZ (on Windows: Ctrl+C, Ctrl+Break, closing the console).
//
// Each step returns an OutputStatus and describes a failure in an OutputFault: the step
// and the system's words, for a message that names the file.
#include <cstddef>
#include <memory>
#include <string>

namespace fif::platform {

enum class OutputStatus { Ok, CannotCreate, CannotWrite };

// "cannot create: Permission denied" (empty when nothing failed). The text is owned:
// the system's words are only known at run time.
struct OutputFault {
  std::string what;
};

class OutputFile {
 public:
  OutputFile();
  // Discards what is pending unless Commit succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Prepares the output at `path`. Nothing at the path changes before Commit (except
  // for a direct output, which is opened for writing here).
  OutputStatus Open(const char* path, OutputFault* fault);
  // Standard output, written directly.
  OutputStatus OpenStandardOutput(OutputFault* fault);

  OutputStatus Write(const void* bytes, std::size_t size, OutputFault* fault);
  // Makes the output complete at its path. After a failure nothing at the path has
  // changed (a direct output keeps what was written).
  OutputStatus Commit(OutputFault* fault);
  // Drops what is pending; a direct output keeps what was written.
  void Discard();

  // True when the output is written directly (device, FIFO, socket, standard output).
  bool Direct() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// True when both paths name one existing file (the same device and inode, after
// following symbolic links; volume and file index on Windows). Used to refuse an
// output that would destroy its own input before any work is done.
bool SameFile(const char* a, const char* b);

// Open, Write and Commit of `size` bytes in one call.
OutputStatus WriteOutputFile(const char* path, const void* bytes, std::size_t size,
                             OutputFault* fault);

// For tests of the fallback: with false, Open uses a named temporary file even where
// an anonymous one is possible. Process-wide; true by default.
void UseAnonymousFiles(bool use);

}  // namespace fif::platform
