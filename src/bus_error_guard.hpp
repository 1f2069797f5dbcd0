// The one range of memory whose pages, if they cannot be read, read as zeros instead of ending
// the program with SIGBUS: the mapping of the input file. POSIX only.
#pragma once

#ifndef _WIN32

#include <cstddef>

namespace extreme_rows {

// A page of a mapped file cannot be read when the file has shrunk under the mapping or the
// device fails: the system then raises SIGBUS at the access, whose default ends the program.
// While a range is guarded, the handler maps zeros over the rest of it from the faulting page
// on and notes the loss; the access then goes on, and the scan, which asks is_page_lost after
// every block, stops with a read failure. Every other SIGBUS (sent by a process, or a fault
// elsewhere) has the effect that it would have without the handler, a sent one with the
// details of its sender. There is one thread, so
// nothing else maps or unmaps meanwhile.
//
// Installs the handler, once, and unblocks SIGBUS, which a blocked mask inherited from the
// parent would otherwise deliver to its default action at a fault; then guards [first, first +
// length), which is mapped, and forgets any earlier loss.
void guard_range(const char* first, std::size_t length);
void unguard_range();

// Whether a page of the guarded range could not be read since it was guarded.
bool is_page_lost();

// Whether a SIGBUS is blocked and pending, as a parent can leave one: unblocking it for a guard
// would deliver it, and end the program, where reading the file would leave it pending.
bool is_bus_error_pending();

}  // namespace extreme_rows

#endif
