// What the output module does the same way on every system.
#include "platform/output_file.h"

namespace fif::platform {

bool WriteOutputFile(const char* path, const void* bytes, std::size_t size, std::string* fault) {
  OutputFile file;
  return file.Open(path, fault) && file.Write(bytes, size, fault) && file.Commit(fault);
}

}  // namespace fif::platform
