// The read fault shim's control in a test that links it (read_fault_shim.cpp): POSIX only.
#pragma once

#include <cstddef>

extern "C" {
// From now on, reads of the file at `path` (by its device and inode) deliver `after` more bytes
// of it, then fail with EIO; a null `path`, or one that names no file, ends the fault.
void lurvo_test_fail_reads(const char* path, std::size_t after);
}
