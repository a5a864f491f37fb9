// What only the fake backend of a Unix host can set up: a process started with some of its
// standard descriptors closed, or with SIGINT ignored, and the descriptors it holds.
#pragma once

#include <string>
#include <vector>

namespace fake::backend {

/// The process starts with descriptor `fd` (0, 1 or 2) closed.
void start_closed(int fd);

/// SIGINT was ignored by whoever started the program, and a break comes as the program
/// installs its handler: the handler finds it ignored and leaves it so.
void start_ignoring_breaks();

/// The descriptors open now, each with the file it is open on ("stdin", "stdout", "stderr"
/// for the process's own), in order.
std::vector<std::string> descriptors();

/// The descriptor each read of a file was made on, in order.
std::vector<long> read_descriptors();

} // namespace fake::backend
