// How the input is scanned, read or seen in place, and why: the answer of the one place that
// chooses (file_input::map), which tests read instead of guessing it from system calls.
#pragma once

namespace extreme_rows {

enum class scan_path {
  unchosen,
  // Seen in place: as a test asked; a short file that is cached, in pages of any size; a long
  // one cached in large pages; a long one cached in part, in large pages; a long one not
  // cached, which the system reads in in large pages.
  in_place_as_asked,
  in_place_cached,
  in_place_large_pages,
  in_place_large_in_part,
  in_place_brought_in_large,
  // Read: as a test asked; on a system where the program maps nothing (Windows); not a regular
  // file; text converted from UTF-16 or UTF-32; no bytes past the byte-order mark; holes, which a
  // mapping would fill; a SIGBUS blocked and pending, which the mapping's handler would take on; no
  // address space for the whole file; not cached (a short file: not all of it) and not read in in
  // large pages; cached in small pages, or pages that the system cannot tell of.
  read_as_asked,
  read_no_mapping_here,
  read_not_regular,
  read_converted,
  read_nothing_to_map,
  read_holes,
  read_bus_error_pending,
  read_mapping_refused,
  read_not_cached,
  read_small_pages,
};

inline bool is_in_place(scan_path path) {
  return path == scan_path::in_place_as_asked || path == scan_path::in_place_cached ||
         path == scan_path::in_place_large_pages || path == scan_path::in_place_large_in_part ||
         path == scan_path::in_place_brought_in_large;
}

}  // namespace extreme_rows
