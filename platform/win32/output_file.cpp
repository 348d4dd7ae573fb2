#include "platform/output_file.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace fif::platform {

struct OutputFile::State {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool direct = false;
  bool exists = false;   // a regular file is at the path: ReplaceFile keeps its attributes
  bool inPlace = false;  // several hard links: copied over the file at Commit
  std::string target;
  std::string tempPath;
  int slot = -1;  // its entry in the console-event table
};

namespace {

constexpr std::size_t kMaxComponent = 255;  // characters of one name in a folder
constexpr DWORD kChunk = 1u << 20;

// The step and the system's words for GetLastError, which nothing may change before this
// runs.
OutputStatus Fail(OutputFault* fault, OutputStatus status) {
  const DWORD error = GetLastError();
  if (fault == nullptr) return status;
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                 text, sizeof text, nullptr);
  std::size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) --n;
  fault->what =
      std::string(status == OutputStatus::CannotCreate ? "cannot create" : "cannot write") + ": " +
      (n > 0 ? std::string(text, n) : "error " + std::to_string(error));
  return status;
}

OutputStatus Created(bool ok, OutputFault* fault) {
  return ok ? OutputStatus::Ok : Fail(fault, OutputStatus::CannotCreate);
}

OutputStatus Written(bool ok, OutputFault* fault) {
  return ok ? OutputStatus::Ok : Fail(fault, OutputStatus::CannotWrite);
}

// Temporary names that Ctrl+C, Ctrl+Break or closing the console must not leave
// behind. The console's handler runs on a thread of its own; it marks each name for
// deletion (the files are opened with FILE_SHARE_DELETE for this), and the system
// removes them as the process ends and their handles close.
constexpr int kSlots = 16;
CRITICAL_SECTION tableLock;
std::string table[kSlots];
bool tableReady = false;

BOOL WINAPI OnConsoleEvent(DWORD) {
  EnterCriticalSection(&tableLock);
  for (const std::string& name : table) {
    if (!name.empty()) DeleteFileA(name.c_str());
  }
  LeaveCriticalSection(&tableLock);
  return FALSE;  // and then the usual course: the process ends
}

int Enter(const std::string& name) {
  static const bool ready = [] {
    InitializeCriticalSection(&tableLock);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    return true;
  }();
  tableReady = ready;
  EnterCriticalSection(&tableLock);
  int slot = -1;
  for (int i = 0; i < kSlots && slot < 0; ++i) {
    if (table[i].empty()) {
      table[i] = name;
      slot = i;
    }
  }
  LeaveCriticalSection(&tableLock);
  return slot;
}

void Leave(int slot) {
  if (slot < 0 || !tableReady) return;
  EnterCriticalSection(&tableLock);
  table[slot].clear();
  LeaveCriticalSection(&tableLock);
}

// A name that nobody else is creating at the same moment: the process id and a
// counter, tried until CREATE_NEW finds it free. It is "<path>.<pid>-<n>.part" unless
// that name or the whole path would be too long for the ANSI file functions, where a
// short name in the same folder serves, so that every path that can be written can
// also be written through a temporary file.
std::string CandidateName(const std::string& path, unsigned attempt) {
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".%lu-%u.part", GetCurrentProcessId(), attempt);
  const std::string::size_type cut = path.find_last_of("\\/:");
  const std::size_t nameAt = cut == std::string::npos ? 0 : cut + 1;
  char full[MAX_PATH];
  const DWORD fullLength = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  const bool fits = fullLength != 0 && fullLength + std::strlen(suffix) < MAX_PATH &&
                    path.size() - nameAt + std::strlen(suffix) <= kMaxComponent;
  if (fits) return path + suffix;
  return path.substr(0, nameAt) + "~" + (suffix + 1);
}

// Opens an existing object only to ask what it is.
HANDLE Query(const char* path) {
  return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool WriteAll(HANDLE handle, const void* bytes, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (size > 0) {
    const DWORD part = size < kChunk ? static_cast<DWORD>(size) : kChunk;
    DWORD done = 0;
    if (!WriteFile(handle, p, part, &done, nullptr) || done == 0) return false;
    p += done;
    size -= done;
  }
  return true;
}

void Close(HANDLE& handle) {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

// Several names share the file: its own data takes the new bytes.
bool CopyInPlace(OutputFile::State& s) {
  HANDLE in = CreateFileA(s.tempPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  HANDLE out = CreateFileA(s.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
  bool ok = out != INVALID_HANDLE_VALUE;
  static char buffer[1 << 16];
  while (ok) {
    DWORD got = 0;
    ok = ReadFile(in, buffer, sizeof buffer, &got, nullptr) != FALSE;
    if (!ok || got == 0) break;
    ok = WriteAll(out, buffer, got);
  }
  ok = ok && SetEndOfFile(out) && FlushFileBuffers(out);
  Close(out);
  Close(in);
  return ok;
}

}  // namespace

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() {
  Discard();
}

OutputStatus OutputFile::Open(const char* path, OutputFault* fault) {
  Discard();
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.target = path;
  HANDLE probe = Query(path);
  if (probe != INVALID_HANDLE_VALUE) {
    const DWORD type = GetFileType(probe);
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(probe, &info) != FALSE;
    Close(probe);
    if (type != FILE_TYPE_DISK) {
      // NUL, CON, a named pipe: written as they are.
      s.direct = true;
      s.handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      return Created(s.handle != INVALID_HANDLE_VALUE, fault);
    }
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      SetLastError(ERROR_DIRECTORY);
      return Fail(fault, OutputStatus::CannotCreate);
    }
    s.exists = true;
    s.inPlace = known && info.nNumberOfLinks > 1;
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string name = CandidateName(s.target, attempt);
    s.handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s.handle != INVALID_HANDLE_VALUE) {
      s.tempPath = name;
      s.slot = Enter(name);
      return OutputStatus::Ok;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return Fail(fault, OutputStatus::CannotCreate);
}

OutputStatus OutputFile::OpenStandardOutput(OutputFault* fault) {
  Discard();
  state_ = std::make_unique<State>();
  state_->direct = true;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return Fail(fault, OutputStatus::CannotCreate);
  if (!DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &state_->handle, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return Fail(fault, OutputStatus::CannotCreate);
  return OutputStatus::Ok;
}

OutputStatus OutputFile::Write(const void* bytes, std::size_t size, OutputFault* fault) {
  if (state_ == nullptr || state_->handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return Fail(fault, OutputStatus::CannotWrite);
  }
  return Written(WriteAll(state_->handle, bytes, size), fault);
}

OutputStatus OutputFile::Commit(OutputFault* fault) {
  if (state_ == nullptr || state_->handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return Fail(fault, OutputStatus::CannotWrite);
  }
  State& s = *state_;
  if (s.direct) {
    const bool closed = CloseHandle(s.handle) != FALSE;
    s.handle = INVALID_HANDLE_VALUE;
    return Written(closed, fault);
  }
  bool ok = FlushFileBuffers(s.handle) != FALSE;
  Close(s.handle);
  if (ok && s.inPlace) {
    ok = CopyInPlace(s);
  } else if (ok) {
    // ReplaceFile keeps the replaced file's attributes and security; where it cannot
    // serve (a file system without it), a plain move over the file does.
    ok = (s.exists && ReplaceFileA(s.target.c_str(), s.tempPath.c_str(), nullptr,
                                   REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
         MoveFileExA(s.tempPath.c_str(), s.target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (ok) s.tempPath.clear();
    Leave(s.slot);
    s.slot = -1;
  }
  if (!ok) {
    const OutputStatus status = Fail(fault, OutputStatus::CannotWrite);
    Discard();
    return status;
  }
  Discard();
  return OutputStatus::Ok;
}

void OutputFile::Discard() {
  if (state_ == nullptr) return;
  Close(state_->handle);
  if (!state_->tempPath.empty()) DeleteFileA(state_->tempPath.c_str());
  Leave(state_->slot);
  state_.reset();
}

bool OutputFile::Direct() const {
  return state_ != nullptr && state_->direct;
}

bool SameFile(const char* a, const char* b) {
  HANDLE first = Query(a);
  HANDLE second = Query(b);
  BY_HANDLE_FILE_INFORMATION x, y;
  const bool same =
      first != INVALID_HANDLE_VALUE && second != INVALID_HANDLE_VALUE &&
      GetFileInformationByHandle(first, &x) && GetFileInformationByHandle(second, &y) &&
      GetFileType(first) == FILE_TYPE_DISK && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
      x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
  Close(first);
  Close(second);
  return same;
}

void UseAnonymousFiles(bool) {}

}  // namespace fif::platform
