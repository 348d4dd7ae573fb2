// What the output module does the same way on every system.
#include "platform/output_file.h"

namespace fif::platform {

OutputStatus WriteOutputFile(const char* path, const void* bytes, std::size_t size,
                             OutputFault* fault) {
  OutputFile file;
  OutputStatus status = file.Open(path, fault);
  if (status == OutputStatus::Ok) status = file.Write(bytes, size, fault);
  if (status == OutputStatus::Ok) status = file.Commit(fault);
  return status;
}

}  // namespace fif::platform
