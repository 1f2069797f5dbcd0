// Times shell commands in alternation and reports, for each, the median wall time and the
// largest peak resident memory of any run (from wait4, which covers the command's children).
//
//   measure RUNS WARMUPS COMMAND...
//
// Prints one line per command: "<median seconds> <peak KiB> <failed runs>". A run fails when it
// does not exit with status 0; then measure itself exits with status 1, after its lines, so
// that a benchmark of a failing program fails.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct run_result {
  double seconds = 0;
  long peak_kib = 0;
  bool is_failed = true;
};

run_result run_once(const char* command) {
  run_result result;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0)
    return result;
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child)
    return result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.peak_kib = usage.ru_maxrss;
  result.is_failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: measure RUNS WARMUPS COMMAND...\n", stderr);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const int warmups = std::atoi(argv[2]);
  const int commands = argc - 3;
  std::vector<std::vector<double>> seconds(static_cast<std::size_t>(commands));
  std::vector<long> peak(static_cast<std::size_t>(commands), 0);
  std::vector<int> failed(static_cast<std::size_t>(commands), 0);
  for (int round = 0; round < warmups + runs; ++round) {
    for (int i = 0; i < commands; ++i) {
      const run_result got = run_once(argv[3 + i]);
      const auto at = static_cast<std::size_t>(i);
      if (got.is_failed)
        ++failed[at];
      if (round < warmups)
        continue;
      seconds[at].push_back(got.seconds);
      peak[at] = std::max(peak[at], got.peak_kib);
    }
  }
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    auto& times = seconds[i];
    std::sort(times.begin(), times.end());
    const double median = times.size() % 2 == 1
                              ? times[times.size() / 2]
                              : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    std::printf("%.6f %ld %d\n", median, peak[i], failed[i]);
  }
  bool is_any_failed = false;
  for (int i = 0; i < commands; ++i) {
    const int count = failed[static_cast<std::size_t>(i)];
    if (count == 0)
      continue;
    std::fprintf(stderr, "measure: %d of %d runs failed: %s\n", count, warmups + runs, argv[3 + i]);
    is_any_failed = true;
  }
  return is_any_failed ? 1 : 0;
}
