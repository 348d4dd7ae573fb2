#pragma once
// Runs fn(index) for every index below `count` on up to `threads` threads, the caller's
// among them. Work items are handed out one at a time in index order; results must not
// depend on which thread runs which item. `tick`, when set, is called on the caller's
// thread with the number of items finished so far.
#include <functional>

namespace rd {

void ParallelFor(unsigned count, unsigned threads, const std::function<void(unsigned)>& fn,
                 const std::function<void(unsigned)>& tick = {});

unsigned DefaultThreads();

}  // namespace rd
