// A file system for the end-to-end tests whose files keep their times fixed, as some FUSE
// daemons keep theirs: the files of a backing folder, read and written through, each with its
// times of modification, change and access always at one moment, SECONDS before the daemon
// started. A write through the mount moves no time: only a watch can see it.
//
//   fixed_times_fs BACKING SECONDS MOUNTPOINT [FUSE OPTION...]
//
// It keeps the page cache of a file across opens, so that a file read once is cached for the
// program, as on a local file system. Runs in the foreground, one request at a time. Set in the
// environment, FIXED_TIMES_FS_WHOLE_SECONDS=1 gives times of whole seconds, as a file system
// that keeps no finer ones; FIXED_TIMES_FS_FAIL_PAST=N fails every read that reaches past byte
// N, whole, with EIO, as a failing disk or daemon does, and reads each file directly, not
// through the page cache, so that each read reaches the daemon as the program asks it;
// FIXED_TIMES_FS_MOVING=1 gives instead times that move at every look, the clock's own then,
// and keeps no times in the kernel's cache, as a file that never rests.
#define FUSE_USE_VERSION 31

#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Set once in main, before the file system serves a request.
const char* backing = nullptr;
struct timespec fixed_time = {};
long long fail_past = -1;
bool is_moving = false;

std::string backing_path(const char* path) { return std::string(backing) + path; }

int error_of(int result) { return result < 0 ? -errno : result; }

int get_attributes(const char* path, struct stat* status, struct fuse_file_info* file) {
  const int result = file != nullptr ? ::fstat(static_cast<int>(file->fh), status)
                                     : ::lstat(backing_path(path).c_str(), status);
  if (result != 0)
    return -errno;
  if (is_moving)
    ::clock_gettime(CLOCK_REALTIME, &fixed_time);
  status->st_atim = fixed_time;
  status->st_mtim = fixed_time;
  status->st_ctim = fixed_time;
  return 0;
}

int open_file(const char* path, struct fuse_file_info* file) {
  const int descriptor = ::open(backing_path(path).c_str(), file->flags & ~O_NOFOLLOW);
  if (descriptor < 0)
    return -errno;
  file->fh = static_cast<std::uint64_t>(descriptor);
  file->keep_cache = fail_past < 0 ? 1 : 0;
  file->direct_io = fail_past < 0 ? 0 : 1;
  return 0;
}

int create_file(const char* path, mode_t mode, struct fuse_file_info* file) {
  const int descriptor = ::open(backing_path(path).c_str(), file->flags | O_CREAT, mode);
  if (descriptor < 0)
    return -errno;
  file->fh = static_cast<std::uint64_t>(descriptor);
  file->keep_cache = 1;
  return 0;
}

int read_file(const char* /*path*/, char* into, std::size_t count, off_t offset,
              struct fuse_file_info* file) {
  if (fail_past >= 0 && offset + static_cast<long long>(count) > fail_past)
    return -EIO;
  return error_of(static_cast<int>(::pread(static_cast<int>(file->fh), into, count, offset)));
}

int write_file(const char* /*path*/, const char* from, std::size_t count, off_t offset,
               struct fuse_file_info* file) {
  return error_of(static_cast<int>(::pwrite(static_cast<int>(file->fh), from, count, offset)));
}

int truncate_file(const char* path, off_t size, struct fuse_file_info* file) {
  const int result = file != nullptr ? ::ftruncate(static_cast<int>(file->fh), size)
                                     : ::truncate(backing_path(path).c_str(), size);
  return result != 0 ? -errno : 0;
}

int release_file(const char* /*path*/, struct fuse_file_info* file) {
  ::close(static_cast<int>(file->fh));
  return 0;
}

int remove_file(const char* path) { return ::unlink(backing_path(path).c_str()) != 0 ? -errno : 0; }

// Times set by a call are let be, and stay fixed.
int set_times(const char* /*path*/, const struct timespec* /*times*/,
              struct fuse_file_info* /*file*/) {
  return 0;
}

int read_folder(const char* /*path*/, void* into, fuse_fill_dir_t fill, off_t /*offset*/,
                struct fuse_file_info* /*file*/, enum fuse_readdir_flags /*flags*/) {
  fill(into, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(into, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s BACKING SECONDS MOUNTPOINT [FUSE OPTION...]\n", argv[0]);
    return 2;
  }
  backing = argv[1];
  ::clock_gettime(CLOCK_REALTIME, &fixed_time);
  fixed_time.tv_sec -= std::atol(argv[2]);
  const char* whole = std::getenv("FIXED_TIMES_FS_WHOLE_SECONDS");
  if (whole != nullptr && std::string(whole) == "1")
    fixed_time.tv_nsec = 0;
  if (const char* past = std::getenv("FIXED_TIMES_FS_FAIL_PAST"); past != nullptr)
    fail_past = std::atoll(past);
  const char* moving = std::getenv("FIXED_TIMES_FS_MOVING");
  is_moving = moving != nullptr && std::string(moving) == "1";

  struct fuse_operations operations = {};
  operations.getattr = get_attributes;
  operations.open = open_file;
  operations.create = create_file;
  operations.read = read_file;
  operations.write = write_file;
  operations.truncate = truncate_file;
  operations.release = release_file;
  operations.unlink = remove_file;
  operations.utimens = set_times;
  operations.readdir = read_folder;

  // fuse_main takes the program's name, then the mount point, the foreground and the options.
  std::vector<char*> arguments = {argv[0], argv[3], const_cast<char*>("-f"),
                                  const_cast<char*>("-s")};
  if (is_moving) {
    arguments.push_back(const_cast<char*>("-o"));
    arguments.push_back(const_cast<char*>("attr_timeout=0"));
  }
  for (int i = 4; i < argc; ++i)
    arguments.push_back(argv[i]);
  return fuse_main(static_cast<int>(arguments.size()), arguments.data(), &operations, nullptr);
}
