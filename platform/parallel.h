#pragma once
// The codec's one thread pool: a parallel-for over numbered items with, when asked,
// their completion reported in item order; and the one rule for how many workers a
// run gets.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace fif::platform {

// The most workers any run is given, whatever is asked for.
inline constexpr unsigned kMaxWorkers = 1024;

// The processors this process may run on: its affinity mask and, where the system has
// one, its CPU quota (cgroup v2 cpu.max on Linux), at least 1.
unsigned UsableProcessors();

// The workers a request stands for: the request when nonzero, else one per usable
// processor; never more than kMaxWorkers.
unsigned WorkersFor(unsigned requested);

// Processors a cgroup v2 cpu.max line allows ("max 100000": none, 0; "150000 100000":
// 2, a part counting whole), 0 when it sets no limit or cannot be read.
unsigned ProcessorsFromCpuMax(const char* line);

// Runs work(item) for every item below `count` on up to `workers` threads. Items are
// handed out one at a time, in the order `order` lists them (null: 0, 1, 2, ...), and
// results must not depend on which thread runs which. With `done`, the calling thread
// only waits and calls done(item) for every item in index order, as soon as that item
// and all before it are finished; without, it is one of the workers. When no thread
// can be started the calling thread does all the work. A `done` that returns false
// stops the run: no item is started after that, those running are finished, and the
// result is false.
bool ParallelFor(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& work,
                 const std::function<bool(std::size_t)>& done = {},
                 const std::uint32_t* order = nullptr);

}  // namespace fif::platform
