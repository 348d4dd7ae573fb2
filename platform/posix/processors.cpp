// Usable processors on Linux: the affinity mask, then the CPU quota of the process's
// cgroup and of every cgroup above it (cgroup v2), the smallest counting.
#include <sched.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/parallel.h"

namespace fif::platform {

namespace {

unsigned AffinityCount() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

// The cgroup v2 path of this process ("0::/path" in /proc/self/cgroup), empty if none.
std::string CgroupPath() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  }
  return {};
}

unsigned QuotaCount() {
  std::string path = CgroupPath();
  if (path.empty()) return 0;
  unsigned least = 0;
  for (;;) {
    std::ifstream in("/sys/fs/cgroup" + path + "/cpu.max");
    std::string line;
    if (in && std::getline(in, line)) {
      const unsigned n = ProcessorsFromCpuMax(line.c_str());
      if (n != 0 && (least == 0 || n < least)) least = n;
    }
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  return least;
}

}  // namespace

unsigned UsableProcessors() {
  const unsigned affinity = AffinityCount();
  const unsigned quota = QuotaCount();
  return quota != 0 && quota < affinity ? quota : affinity;
}

}  // namespace fif::platform
