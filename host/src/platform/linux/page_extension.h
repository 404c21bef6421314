#pragma once
// What the shell and the web-process extension (page_extension.cpp) agree on.

namespace veskora::platform::linux_shell {

// The stored entries for a page: parameters (s the page's receiver function,
// d the read's id), and the read end of a framed body (framed_entries.h) as
// the message's one file descriptor. The reply comes once the page has every
// entry: "done", or "failed" with (s why).
inline constexpr char kEntriesMessage[] = "veskora-store-entries";
inline constexpr char kEntriesDone[] = "done";
inline constexpr char kEntriesFailed[] = "failed";

}  // namespace veskora::platform::linux_shell
