// Times shell commands in alternation and reports, for each, the median wall time and the
// largest peak resident memory of any run (from wait4, which covers the command's children).
//
//   measure [--expect N FILE]... [--before COMMAND] RUNS WARMUPS COMMAND...
//
// Prints one line per command: "<median seconds> <peak KiB> <failed runs>". A run fails when it
// does not exit with status 0, or when the command numbered N (from 1) writes to standard
// output anything but the bytes of FILE; then measure itself exits with status 1, after its
// lines, so that a benchmark of a failing or wrong program fails. The output of the other
// commands is measure's own. The command after --before runs, untimed, before every run of
// every command (it remakes a state of the page cache that a run changes); where it fails, so
// does the run.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

struct run_result {
  double seconds = 0;
  long peak_kib = 0;
  bool is_failed = true;
};

// The whole of a file, or of what a run wrote into one.
std::string contents_of(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs `command`; its standard output goes to `output` when that is not null.
run_result run_once(const char* command, const char* output) {
  run_result result;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0)
    return result;
  if (child == 0) {
    if (output != nullptr) {
      const int written = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (written < 0 || dup2(written, 1) < 0)
        _exit(126);
      close(written);
    }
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
  // The expected output of each command numbered after --expect.
  std::vector<std::pair<int, std::string>> expected;
  int first = 1;
  while (argc - first >= 3 && std::strcmp(argv[first], "--expect") == 0) {
    expected.emplace_back(std::atoi(argv[first + 1]), contents_of(argv[first + 2]));
    first += 3;
  }
  const char* before = nullptr;
  if (argc - first >= 2 && std::strcmp(argv[first], "--before") == 0) {
    before = argv[first + 1];
    first += 2;
  }
  if (argc - first < 3) {
    std::fputs("usage: measure [--expect N FILE]... [--before COMMAND] RUNS WARMUPS COMMAND...\n",
               stderr);
    return 2;
  }
  const int runs = std::atoi(argv[first]);
  const int warmups = std::atoi(argv[first + 1]);
  char** const command = argv + first + 2;
  const int commands = argc - first - 2;
  const char* directory = std::getenv("TMPDIR");
  const std::string output = std::string(directory != nullptr ? directory : "/tmp") +
                             "/measure-output-" + std::to_string(getpid());
  std::vector<std::vector<double>> seconds(static_cast<std::size_t>(commands));
  std::vector<long> peak(static_cast<std::size_t>(commands), 0);
  std::vector<int> failed(static_cast<std::size_t>(commands), 0);
  std::vector<int> wrong(static_cast<std::size_t>(commands), 0);
  for (int round = 0; round < warmups + runs; ++round) {
    for (int i = 0; i < commands; ++i) {
      const std::string* want = nullptr;
      for (const auto& [number, bytes] : expected) {
        if (number == i + 1)
          want = &bytes;
      }
      const bool is_ready = before == nullptr || !run_once(before, "/dev/null").is_failed;
      run_result got = run_once(command[i], want != nullptr ? output.c_str() : nullptr);
      got.is_failed = got.is_failed || !is_ready;
      const auto at = static_cast<std::size_t>(i);
      if (want != nullptr && contents_of(output.c_str()) != *want)
        ++wrong[at];
      if (got.is_failed)
        ++failed[at];
      if (round < warmups)
        continue;
      seconds[at].push_back(got.seconds);
      peak[at] = std::max(peak[at], got.peak_kib);
    }
  }
  std::remove(output.c_str());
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
    const auto at = static_cast<std::size_t>(i);
    if (failed[at] != 0)
      std::fprintf(stderr, "measure: %d of %d runs failed: %s\n", failed[at], warmups + runs,
                   command[i]);
    if (wrong[at] != 0)
      std::fprintf(stderr, "measure: %d of %d runs wrote the wrong report: %s\n", wrong[at],
                   warmups + runs, command[i]);
    is_any_failed = is_any_failed || failed[at] != 0 || wrong[at] != 0;
  }
  return is_any_failed ? 1 : 0;
}
