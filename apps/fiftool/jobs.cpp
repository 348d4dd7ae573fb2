/*
 * Pairs inputs with outputs, refuses pairings that would lose data, and runs the caller's function
 * on each pair. PlanJobs fills the list that CheckJobs examines and RunJobs works through. RunJobs
 * gives each job its own JobContext, which either writes to standard error at once or gathers its
 * lines for later. WriteJob is a body for such a job, tying the making of the bytes to the opening
 * and committing of the output.
 */
#include "apps/fiftool/jobs.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <new>

#include "apps/fiftool/command.h"
#include "apps/fiftool/files.h"
#include "apps/fiftool/options.h"
#include "platform/output_file.h"
#include "platform/parallel.h"

namespace fif::fiftool {

// Having a bar is what selects direct output; without one, lines collect in said_. The context
// keeps a reference to the job, so the job list must outlive it.
JobContext::JobContext(const Job& j, unsigned t, bool quiet, ProgressBar* b)
    : job(j),
      threads(t),
      bar(b),
      quiet_(quiet),
      direct_(b != nullptr),
      start_(std::chrono::steady_clock::now()) {}

// Uses the steady clock, so a change of the system time during a job cannot distort the result.
double JobContext::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void JobContext::Say(const std::string& line) {
  if (!direct_) {
    said_ += line + "\n";
    return;
  }
  // The bar is drawn on the same stream, so it is cleared before the line is written.
  bar->Clear();
  std::fprintf(stderr, "%s\n", line.c_str());
}

bool JobContext::Fault(const std::string& file, const std::string& text) {
  Say("fiftool: " + file + ": " + text);
  return false;
}

void JobContext::Note(const std::string& file, const std::string& text) {
  if (!quiet_) Say("fiftool: " + file + ": note: " + text);
}

void JobContext::Result(const std::string& line) {
  if (!quiet_) Say(line);
}

bool WriteJob(JobContext& c, const MakeBytes& make) {
  platform::OutputFile out;
  platform::OutputFault fault;
  if ((c.job.out == "-" ? out.OpenStandardOutput(&fault) : out.Open(c.job.out.c_str(), &fault)) !=
      platform::OutputStatus::Ok)
    return c.Fault(c.job.out, fault.what);
  std::vector<std::uint8_t> bytes;
  std::string result;
  if (!make(c, &bytes, &result)) return false;
  if (out.Write(bytes.data(), bytes.size(), &fault) != platform::OutputStatus::Ok ||
      out.Commit(&fault) != platform::OutputStatus::Ok)
    return c.Fault(c.job.out, fault.what);
  // Comes after Commit, so the result line is not shown for an output that failed to reach its
  // place.
  c.Result(result);
  return true;
}

bool PlanJobs(const char* command, const std::vector<std::string>& files, const std::string& output,
              const std::string& folder, const std::string& extension, std::vector<Job>* jobs) {
  // Wrong prints the line and its exit code is dropped here; callers learn of the refusal from
  // false. `jobs` may already hold earlier pairs by then.
  auto refuse = [command](const std::string& problem) {
    Wrong(command, problem);
    return false;
  };
  if (!output.empty() && !folder.empty()) return refuse("give -o or -d, not both");
  if (!folder.empty()) {
    if (files.empty()) return refuse("give the input files");
    for (const std::string& in : files) {
      if (in == "-") return refuse("standard input needs -o FILE, not -d");
      // stem drops the folder and the last extension only: a/photo.tar.bmp with folder out and
      // extension .fif becomes out/photo.tar.fif. The extension is appended as given, so it must
      // bring its own dot.
      const std::filesystem::path name = std::filesystem::path(in).stem();
      jobs->push_back({in, (std::filesystem::path(folder) / name).string() + extension});
    }
    return true;
  }
  if (!output.empty()) {
    if (files.size() != 1) return refuse("-o takes one input; use -d for several");
    jobs->push_back({files[0], output});
    return true;
  }
  if (files.size() != 2)
    return refuse(files.size() < 2 ? "give IN and OUT (or -o FILE, or -d DIR)"
                                   : "several inputs need -d DIR");
  jobs->push_back({files[0], files[1]});
  return true;
}

namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, which plain char can hold for
  // non-ASCII bytes, hence the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// True for whatever exists and is not a regular file, such as /dev/null or a named pipe, whose
// name cannot be expected to carry an extension.
bool IsDevice(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

}  // namespace

int CheckJobs(const char* command, const std::vector<Job>& jobs,
              const std::vector<std::string>& extensions, bool force) {
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    const std::string& out = jobs[k].out;
    if (out == "-") {
      if (isatty(STDOUT_FILENO) != 0)
        return Wrong(command, "standard output is a terminal: redirect it or give a file");
      continue;
    }
    // Compares with every input, not just its own: job 1's output could otherwise replace a file
    // that job 2 has yet to read.
    for (const Job& other : jobs)
      if (SameFile(other.in, out)) return InputFault(out, kOutputIsInput);
    // Looks only at earlier jobs, so each pair is compared once. With -d, a/x.bmp and b/x.png both
    // map to x plus the extension and are refused here.
    for (std::size_t j = 0; j < k; ++j)
      if (jobs[j].out == out)
        return Wrong(command,
                     jobs[j].in + " and " + jobs[k].in + " would both be written to " + out);
    bool known = false;
    const std::string name = Lower(out);
    for (const std::string& e : extensions)
      known = known || (name.size() > e.size() && name.ends_with(e));
    if (!known && !force && !IsDevice(out)) {
      std::string list;
      for (const std::string& e : extensions) list += (list.empty() ? "" : " or ") + e;
      return Wrong(command, out + " should end in " + list + " (--force writes it anyway)");
    }
  }
  return 0;
}

unsigned WorkerThreads(unsigned requested) {
  return platform::WorkersFor(requested);
}

int RunJobs(const std::vector<Job>& jobs, unsigned threads, bool quiet, const JobRun& run) {
  const unsigned all = WorkerThreads(threads);
  if (jobs.size() == 1) {
    ProgressBar bar(stderr, !quiet && isatty(STDERR_FILENO) != 0);
    JobContext context(jobs[0], all, quiet, &bar);
    return run(context) ? 0 : 2;
  }
  const auto workers = static_cast<unsigned>(std::min<std::size_t>(all, jobs.size()));
  // With 8 threads, 3 jobs get 3 workers of 2 threads each; with 4 threads, 10 jobs get 4 workers
  // of 1 each.
  const unsigned each = std::max(1u, all / workers);
  std::vector<std::string> said(jobs.size());
  // char rather than bool: vector<bool> packs its elements into shared words, which workers could
  // not write at the same time without a race.
  std::vector<char> ok(jobs.size(), 0);
  bool allOk = true;
  // The codec's one pool: each file's lines are shown once it and all before it are done.
  platform::ParallelFor(
      jobs.size(), workers,
      [&](std::size_t k) {
        JobContext context(jobs[k], each, quiet, nullptr);
        bool good = false;
        try {
          good = run(context);
        } catch (const std::bad_alloc&) {
          good = context.Fault(jobs[k].in, "out of memory");
        }
        said[k] = std::move(context.said());
        ok[k] = good ? 1 : 0;
      },
      [&](std::size_t k) {
        std::fputs(said[k].c_str(), stderr);
        std::fflush(stderr);
        allOk = allOk && ok[k] != 0;
        // The answer is the same for a failed job; the failure is kept in allOk for the exit code.
        return true;
      });
  return allOk ? 0 : 2;
}

}  // namespace fif::fiftool
