#pragma once
// Running encode or decode over one or several files. One file gets every thread and, on
// a terminal, the progress bar; several are spread over the threads, each on its share,
// and what each says comes out whole and in the order the files were given. Every file
// gets one result line (or its fault); the exit code is 0 only when all succeeded.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "apps/fiftool/progress_bar.h"

namespace fif::fiftool {

struct Job {
  std::string in, out;
};

// What a job may use and say. Faults are always shown; notes and the result line not
// with --quiet.
class JobContext {
 public:
  JobContext(const Job& job, unsigned threads, bool quiet, ProgressBar* bar);

  const Job& job;
  const unsigned threads;
  ProgressBar* bar;  // drawing only for a single file on a terminal

  // "fiftool: FILE: TEXT"; returns false, for `return context.Fault(...)`.
  bool Fault(const std::string& file, const std::string& text);
  // "fiftool: FILE: note: TEXT".
  void Note(const std::string& file, const std::string& text);
  void Result(const std::string& line);
  std::string& said() { return said_; }
  // Since the job started.
  double Seconds() const;

 private:
  void Say(const std::string& line);
  bool quiet_;
  bool direct_;
  std::string said_;
  std::chrono::steady_clock::time_point start_;
};

using JobRun = std::function<bool(JobContext& context)>;

// The job's whole course: the output opened first (its temporary file made, so an
// unwritable output is found before any work), then `make` gives the bytes and the result
// line, then the output is put in place and the line shown.
using MakeBytes =
    std::function<bool(JobContext& context, std::vector<std::uint8_t>* bytes, std::string* result)>;
bool WriteJob(JobContext& context, const MakeBytes& make);

// Pairs the files with their outputs: IN OUT, IN -o OUT, or any number of inputs with
// -d DIR (each named after its input with `extension`). False after one line on
// standard error.
bool PlanJobs(const char* command, const std::vector<std::string>& files, const std::string& output,
              const std::string& folder, const std::string& extension, std::vector<Job>* jobs);

// The refusals that need no coding: an output that is one of the inputs (exit 2), two
// inputs written to one output, an output name without one of `extensions` unless
// `force`, and binary data to a terminal (exit 1). 0 when there is nothing to refuse.
int CheckJobs(const char* command, const std::vector<Job>& jobs,
              const std::vector<std::string>& extensions, bool force);

// Exit code: 0 when every job succeeded, 2 otherwise.
int RunJobs(const std::vector<Job>& jobs, unsigned threads, bool quiet, const JobRun& run);

// The threads `-j N` stands for: N, or one per core for 0.
unsigned WorkerThreads(unsigned requested);

}  // namespace fif::fiftool
