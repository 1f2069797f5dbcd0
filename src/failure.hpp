// The one status that every layer of the reading path returns when it cannot go on.
#pragma once

namespace extreme_rows {

// Memory running out is a status, not an exception: throwing needs memory too, which may be
// just what is missing, and the program would then end by std::terminate.
enum class failure { none, read_failed, out_of_memory };

}  // namespace extreme_rows
