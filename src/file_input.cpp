// Reading the input file through the system's own calls: bytes come exactly as stored (no
// text-mode translation, which on Windows ends a file at a 0x1A byte), in blocks as large as
// asked for, and bytes already read can be read again by their offset.
#include "file_input.hpp"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <ctime>
#include <limits>
#include <numeric>

#include "descriptor_read.hpp"

#ifndef _WIN32
#include "bus_error_guard.hpp"
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#endif

namespace extreme_rows {
namespace {

// What fstat tells of an open file.
struct description {
  bool is_directory = false;
  bool is_regular = false;
  bool is_pipe = false;
  bool has_fewer_blocks = false;  // than its size needs: where the system can say no more, holes
  std::uint64_t device = 0;       // where the system names files so (POSIX)
  std::uint64_t inode = 0;
  file_input::version version;
};

#ifdef _WIN32

int open_for_reading(const char* path) { return ::_open(path, _O_RDONLY | _O_BINARY); }

// FILETIME counts 100 ns ticks; the C runtime's _fstat64 would round its times to seconds.
file_input::time_stamp from_ticks(LARGE_INTEGER ticks) {
  constexpr std::int64_t ticks_per_second = 10'000'000;
  return {ticks.QuadPart / ticks_per_second, ticks.QuadPart % ticks_per_second * 100};
}

bool describe(int descriptor, description& into) {
  struct _stat64 status;
  if (::_fstat64(descriptor, &status) != 0)
    return false;
  into = {(status.st_mode & _S_IFMT) == _S_IFDIR,
          (status.st_mode & _S_IFMT) == _S_IFREG,
          (status.st_mode & _S_IFMT) == _S_IFIFO,
          false,
          0,
          0,
          {status.st_size, {}, {}}};
  if (!into.is_regular)
    return true;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  FILE_BASIC_INFO times;
  if (handle == INVALID_HANDLE_VALUE ||
      !::GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times))
    return false;
  into.version.modified = from_ticks(times.LastWriteTime);
  into.version.changed = from_ticks(times.ChangeTime);
  return true;
}

file_input::time_stamp time_now() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  LARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = static_cast<LONG>(now.dwHighDateTime);
  return from_ticks(ticks);
}

bool has_a_hole(int, const description&) { return false; }

void advise_sequential(int) {}

void enlarge_pipe(int) {}

std::uint64_t file_system_type(int) { return 0; }

void sleep_a_millisecond() { ::Sleep(1); }

void close_descriptor(int descriptor) { ::_close(descriptor); }

// Windows has no positional read in its C runtime: the position is moved and put back, which
// is safe since the program has one thread.
long long read_some_at(int descriptor, std::uint64_t offset, char* into, std::size_t count) {
  const long long here = ::_telli64(descriptor);
  if (here < 0 || ::_lseeki64(descriptor, static_cast<long long>(offset), SEEK_SET) < 0)
    return -1;
  const long long got = read_descriptor(descriptor, into, count);
  if (::_lseeki64(descriptor, here, SEEK_SET) < 0)
    return -1;
  return got;
}

#else

// No call is retried on EINTR: the program's one signal handler, for SIGBUS, runs at an access
// to a mapped page and never inside a call, and without a handler a signal either ends the
// program or lets the call go on.
int open_for_reading(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }

file_input::time_stamp from_timespec(const struct timespec& time) {
  return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::int64_t>(time.tv_nsec)};
}

// A 32-bit time_t ends in 2038, and fstat then fails with EOVERFLOW for a file dated later,
// which would read as a file that cannot be opened. The build asks for 64 bits everywhere.
static_assert(sizeof(time_t) >= 8, "time_t must be 64 bits wide: build with _TIME_BITS=64");

// POSIX.1-2008 names the times with nanoseconds st_mtim and st_ctim; macOS names them
// st_mtimespec and st_ctimespec.
bool describe(int descriptor, description& into) {
  struct stat status;
  if (::fstat(descriptor, &status) != 0)
    return false;
#if defined(__APPLE__)
  const struct timespec& modified = status.st_mtimespec;
  const struct timespec& changed = status.st_ctimespec;
#else
  const struct timespec& modified = status.st_mtim;
  const struct timespec& changed = status.st_ctim;
#endif
  into = {
      S_ISDIR(status.st_mode),
      S_ISREG(status.st_mode),
      S_ISFIFO(status.st_mode),
      file_input::is_short_of_blocks(static_cast<std::int64_t>(status.st_blocks),
                                     static_cast<std::int64_t>(status.st_size)),
      static_cast<std::uint64_t>(status.st_dev),
      static_cast<std::uint64_t>(status.st_ino),
      {static_cast<std::int64_t>(status.st_size), from_timespec(modified), from_timespec(changed)}};
  return true;
}

// The clock that stamps a change: Linux takes the time of its last tick, which the coarse clock
// tells; a later change is stamped no earlier.
file_input::time_stamp time_now() {
#ifdef CLOCK_REALTIME_COARSE
  constexpr clockid_t stamping = CLOCK_REALTIME_COARSE;
#else
  constexpr clockid_t stamping = CLOCK_REALTIME;
#endif
  struct timespec now = {};
  // Only a bad clock identifier fails; the zero time then reads as before every change.
  (void)::clock_gettime(stamping, &now);
  return from_timespec(now);
}

// Whether a regular file has a hole before its end, asked of the file itself where the system
// can say (SEEK_HOLE): space reserved past its end makes its blocks no sign of holes. The ask
// moves the descriptor's offset, which no read of the program's uses.
bool has_a_hole(int descriptor, const description& file) {
#ifdef SEEK_HOLE
  const off_t hole = ::lseek(descriptor, 0, SEEK_HOLE);
  if (hole >= 0)
    return hole < file.version.size;
#else
  (void)descriptor;
#endif
  return file.has_fewer_blocks;
}

void advise_sequential(int descriptor) {
#ifdef POSIX_FADV_SEQUENTIAL
  // Only a hint: a system that ignores it reads the file just the same.
  (void)::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
#else
  (void)descriptor;
#endif
}

// A pipe hands out at most its buffer's size per read, 64 KiB by default on Linux: a larger
// buffer means fewer reads and fewer wake-ups of the writer.
void enlarge_pipe(int descriptor) {
#ifdef F_SETPIPE_SZ
  (void)::fcntl(descriptor, F_SETPIPE_SZ, 1024 * 1024);
#else
  (void)descriptor;
#endif
}

void close_descriptor(int descriptor) { ::close(descriptor); }

// Linux names a file system's kind by a number (f_type); 0 where it cannot be asked.
std::uint64_t file_system_type(int descriptor) {
#ifdef __linux__
  // A descriptor that the system cannot say of leaves the kind at 0, unknown.
  struct statfs system = {};
  (void)::fstatfs(descriptor, &system);
  return static_cast<std::uint64_t>(system.f_type);
#else
  (void)descriptor;
  return 0;
#endif
}

void sleep_a_millisecond() {
  const struct timespec millisecond = {0, 1'000'000};
  // Woken early by a signal, the caller asks the clock again.
  (void)::nanosleep(&millisecond, nullptr);
}

// Offsets past 2 GiB need a 64-bit off_t, which the build asks for on 32-bit systems too.
static_assert(sizeof(off_t) >= 8, "off_t must be 64 bits wide: build with _FILE_OFFSET_BITS=64");

// Offsets come from the file itself, so they are below its size and fit in off_t.
long long read_some_at(int descriptor, std::uint64_t offset, char* into, std::size_t count) {
  assert(offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()));
  return ::pread(descriptor, into, count, static_cast<off_t>(offset));
}

#endif

// Sleeps until a change stamped now could no longer leave the time of change at `changed`;
// false where that time lies more than a step ahead of the clock, which no short wait passes.
bool wait_out_the_step(const file_input::time_stamp& changed) {
  constexpr std::int64_t most_seconds_ahead = 2;
  for (file_input::time_stamp now = time_now(); file_input::is_changed_lately(changed, now);
       now = time_now()) {
    if (changed.seconds > now.seconds + most_seconds_ahead)
      return false;
    sleep_a_millisecond();
  }
  return true;
}

read_result to_result(long long got) {
  if (got < 0)
    return {0, failure::read_failed};
  return {static_cast<std::size_t>(got)};
}

}  // namespace

file_input::~file_input() { close(); }

// The one place where a file is chosen to be seen in place or read; the choice and its reason
// are kept for path().
const file_mapping* file_input::map(std::uint64_t start, bool is_converted, mapping_choice choice) {
  path_ = choose_path(start, is_converted, choice);
  if (!is_in_place(path_))
    return nullptr;
#ifndef _WIN32
  mapping_.guard();
  return &mapping_;
#else
  return nullptr;
#endif
}

scan_path file_input::choose_path(std::uint64_t start, bool is_converted, mapping_choice choice) {
#if defined(_WIN32) || defined(EXTREME_ROWS_NO_MAPPING)
  (void)start;
  (void)is_converted;
  (void)choice;
  return scan_path::read_no_mapping_here;
#else
  mapping_.unmap();
  if (descriptor_ < 0 || !is_regular_)
    return scan_path::read_not_regular;
  // Converted text is not the file's bytes.
  if (is_converted)
    return scan_path::read_converted;
  if (static_cast<std::uint64_t>(opened_.size) <= start)
    return scan_path::read_nothing_to_map;
  if (choice == mapping_choice::never)
    return scan_path::read_as_asked;
  // Reading a file never changes what it or the system holds: a mapping would fill holes.
  if (has_holes_)
    return scan_path::read_holes;
  // Read, a pending SIGBUS stays pending, as it would without the program's handler.
  if (is_bus_error_pending())
    return scan_path::read_bus_error_pending;
  if (!mapping_.map(descriptor_, static_cast<std::uint64_t>(opened_.size), start))
    return scan_path::read_mapping_refused;
#ifdef EXTREME_ROWS_MAP_EVERY_FILE
  // The benchmark's build that sees in place every file that it can.
  choice = mapping_choice::always;
#endif
  if (choice == mapping_choice::always)
    return scan_path::in_place_as_asked;
  const scan_path faster = mapping_.faster_path();
  if (!is_in_place(faster))
    mapping_.unmap();
  return faster;
#endif
}

bool file_input::open(const char* path) {
  close();
  const int descriptor = open_for_reading(path);
  if (descriptor < 0)
    return false;
  // The clock first: read after the fstat, a preemption between the two would make a file
  // changed just before look changed long ago.
  const time_stamp now = time_now();
  description opened;
  if (!describe(descriptor, opened) || opened.is_directory) {
    close_descriptor(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  position_ = 0;
  is_regular_ = opened.is_regular;
  has_holes_ = is_regular_ && has_a_hole(descriptor_, opened);
  opened_ = opened.version;
  if (is_regular_) {
    // Only the times are asked of a file changed before the clock's last step, on a file system
    // whose times this system stamps: a later change moves them. A watch costs the program's
    // exit a wait, while the system frees it.
    const bool is_lately = is_changed_lately(opened.version.changed, now);
    if (is_watch_needed(file_system_type(descriptor_), is_lately))
      watch_.start(path, opened.device, opened.inode);
    if (is_lately && !watch_.is_watching())
      settle();
    advise_sequential(descriptor_);
  }
  if (opened.is_pipe)
    enlarge_pipe(descriptor_);
  return true;
}

// Where no watch stands for a file changed lately, the program waits out the step of its times
// before the first read, so that any later change moves them, and takes the file as it then
// stands (nothing has been read yet). A file that goes on changing is taken after a few steps,
// and one whose time lies ahead of the clock cannot be waited out: both as they are.
void file_input::settle() {
  constexpr int most_steps = 3;
  for (int step = 0; step < most_steps; ++step) {
    if (!wait_out_the_step(opened_.changed))
      return;
    // A file that can no longer be described is taken as a version of its own, which the
    // check at the end, which cannot describe it either, finds changed.
    description now;
    (void)describe(descriptor_, now);
    const bool is_same = now.version == opened_;
    opened_ = now.version;
    has_holes_ = has_a_hole(descriptor_, now);
    if (is_same)
      return;
  }
}

void file_input::close() {
#ifndef _WIN32
  mapping_.unmap();
#endif
  watch_.stop();
  if (descriptor_ < 0)
    return;
  // Nothing was written, so closing cannot lose data, and its result has no use.
  close_descriptor(descriptor_);
  descriptor_ = -1;
  is_regular_ = false;
}

read_result file_input::read(std::span<char> into) {
  if (descriptor_ < 0)
    return {0, failure::read_failed};
  if (!is_regular_)
    return to_result(read_descriptor(descriptor_, into.data(), into.size()));
  const auto read_some = [this](char* to, std::size_t count) { return read_next(to, count); };
  return to_result(read_or_less(read_some, into.data(), into.size()));
}

// The next bytes of a regular file: on POSIX systems by their offset, which the program keeps,
// so that no other call on the descriptor (SEEK_HOLE) moves it.
long long file_input::read_next(char* into, std::size_t count) {
#ifdef _WIN32
  return read_descriptor(descriptor_, into, count);
#else
  const long long got = read_some_at(descriptor_, position_, into, count);
  position_ += static_cast<std::uint64_t>(std::max(got, 0LL));
  return got;
#endif
}

read_result file_input::read_at(std::uint64_t offset, std::span<char> into) {
  if (descriptor_ < 0 || !is_regular_)
    return {0, failure::read_failed};
  return to_result(read_some_at(descriptor_, offset, into.data(), into.size()));
}

// Linux's numbers of the file systems whose times this system does not stamp from its own
// clock when a change is made (a server's or a daemon's, which may keep them fixed or behind),
// or whose time of change shares one field with the time of modification, which a call sets
// back (FAT, exFAT): there the times prove no change, and a watch stands beside them. On
// overlayfs a write to the lower layer makes no event on the file, but moves its times: the
// times are waited out instead, as where no watch can be had.
bool file_input::is_watch_needed(std::uint64_t file_system_type, bool is_changed_lately) {
  constexpr std::uint64_t overlayfs = 0x794C7630;
  constexpr std::uint64_t stamped_elsewhere[] = {
      0x65735546,  // FUSE, virtiofs
      0x6969,      // NFS
      0x517B,      // SMB
      0xFE534D42,  // SMB2
      0xFF534D42,  // CIFS
      0x01021997,  // 9p
      0x00C36400,  // Ceph
      0x5346414F,  // AFS
      0x6B414653,  // kAFS
      0x73757245,  // Coda
      0x20030528,  // OrangeFS
      0x01161970,  // GFS2
      0x7461636F,  // OCFS2
      0x0BD00BD0,  // Lustre
      0x786F4256,  // VirtualBox shared folders
      0x4D44,      // FAT
      0x2011BAB0,  // exFAT
  };
  if (file_system_type == overlayfs)
    return false;
  return is_changed_lately || std::find(std::begin(stamped_elsewhere), std::end(stamped_elsewhere),
                                        file_system_type) != std::end(stamped_elsewhere);
}

// st_blocks counts units of 512 bytes on every system that has it.
bool file_input::is_short_of_blocks(std::int64_t blocks, std::int64_t size) {
  assert(blocks >= 0 && size >= 0);
  return static_cast<std::uint64_t>(blocks) * 512 < static_cast<std::uint64_t>(size);
}

// A file system keeps times in steps of a divisor of a second (or of 2 s, FAT), so a time's
// nanoseconds bound its step: their greatest common divisor with a second, 2 s where they are 0.
// Seconds are compared apart, so that no time read from a file can overflow a sum.
bool file_input::is_changed_lately(const time_stamp& changed, const time_stamp& now) {
  constexpr std::int64_t second = 1'000'000'000;
  if (changed.seconds > now.seconds)
    return true;
  if (changed.seconds < now.seconds - 2)
    return false;
  const std::int64_t step =
      changed.nanoseconds == 0 ? 2 * second : std::gcd(changed.nanoseconds, second);
  return (now.seconds - changed.seconds) * second + now.nanoseconds < changed.nanoseconds + step;
}

// The time of change never goes back, so what one look at the end sees covers the whole read,
// where the file was not changed lately; the watch covers a file that was.
bool file_input::is_unchanged() {
  if (descriptor_ < 0 || !is_regular_)
    return true;
  description now;
  return describe(descriptor_, now) && now.version == opened_ && watch_.is_quiet();
}

}  // namespace extreme_rows
