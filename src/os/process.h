// The process's surroundings, made safe before the run opens anything.
//
// A program started with some of its standard descriptors closed (as cron jobs and daemons
// often are) hands the next files it opens those numbers: the input or output.xml would become
// "standard error", and a message would be written into the document. A program started under
// a file-size limit, or writing into a pipe whose reader has left, is killed by SIGXFSZ or
// SIGPIPE instead of seeing its write refused.
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

LURVO_BEGIN_NAMESPACE
namespace detail::os {

// Occupies each of the standard descriptors 0, 1 and 2 that is closed: standard input with the
// read end of a pipe whose write end is closed (reads see the end of the data), standard output
// and error with the null device (failing either, with the other), and lets the signals of refused
// writes (SIGPIPE, SIGXFSZ) be ignored, so that such a write fails with EPIPE or EFBIG like any
// other. False only when a closed standard descriptor could not be occupied at all; the run must
// then open no file. Call it first, before anything is opened. Nothing to do on Windows: a file
// opened there gets a handle of its own, not the lowest free number, and no signal ends a refused
// write.
bool prepare_process() noexcept;

// True when `path` names the empty pipe that prepare_process put on a closed standard input
// (/dev/stdin, /proc/self/fd/0, ...): not the caller's data, and so refused as a file that
// cannot be found. Always false on Windows.
bool names_standard_input_placeholder(const char* path) noexcept;

}  // namespace detail::os
LURVO_END_NAMESPACE
