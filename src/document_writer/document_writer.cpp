/*
 * Gathers the document's text in one heap buffer and hands it on load by load, to a file while
 * file_ is valid and otherwise to sink_. A begin_document call moves the writer from unopened to
 * writing and buffers the head, after which in_order lets start and end tags through only in
 * alternation. Refused writes and misplaced calls end in fail, and from the failed state later
 * calls add no text.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "document_writer/document_text.h"
#include "document_writer/point_lines.h"
#include "lurvo/document_writer.h"
#include "os/file_io.h"

LURVO_BEGIN_NAMESPACE

namespace os = detail::os;

ShorelineXmlWriter::ShorelineXmlWriter() noexcept : file_(os::invalid_file) {}

// Leaves `other` as if newly constructed: it owns no file or buffer, so its destructor releases
// nothing, and it may begin a document of its own.
ShorelineXmlWriter::ShorelineXmlWriter(ShorelineXmlWriter&& other) noexcept
    : file_(std::exchange(other.file_, os::invalid_file)),
      sink_(std::exchange(other.sink_, ByteSink())),
      buffer_(std::exchange(other.buffer_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      state_(std::exchange(other.state_, State::unopened)),
      polygon_open_(std::exchange(other.polygon_open_, false)),
      system_error_(std::exchange(other.system_error_, 0)) {}

ShorelineXmlWriter& ShorelineXmlWriter::operator=(ShorelineXmlWriter&& other) noexcept {
    // Without this test a self-move would close the writer's own file and free its buffer.
    if (this != &other) {
        abandon();
        file_ = std::exchange(other.file_, os::invalid_file);
        sink_ = std::exchange(other.sink_, ByteSink());
        buffer_ = std::exchange(other.buffer_, nullptr);
        used_ = std::exchange(other.used_, 0);
        state_ = std::exchange(other.state_, State::unopened);
        polygon_open_ = std::exchange(other.polygon_open_, false);
        system_error_ = std::exchange(other.system_error_, 0);
    }
    return *this;
}

ShorelineXmlWriter::~ShorelineXmlWriter() {
    abandon();
}

bool ShorelineXmlWriter::allocate_buffer() noexcept {
    if (buffer_ == nullptr) {
        // By malloc, which answers a lack of memory with a null pointer (os/memory.h).
        // Not zero-filled: only the `used_` bytes written so far are ever handed over. The
        // stores of a line from codes may reach beyond a full buffer's end.
        buffer_ = static_cast<char*>(std::malloc(buffer_size + detail::point_line_overhang));
    }
    return buffer_ != nullptr;
}

void ShorelineXmlWriter::begin_document(const char* path) noexcept {
    if (!first_call()) {
        return;
    }
    // The buffer comes before the file, so that a lack of memory leaves no file created or open.
    if (!allocate_buffer()) {
        fail(ENOMEM);
        return;
    }
    const os::NativeFile file = os::create_for_writing(path);
    if (file == os::invalid_file) {
        fail(os::last_error());
        return;
    }
    start(file, nullptr);
}

void ShorelineXmlWriter::begin_document(ByteSink sink) noexcept {
    if (!first_call()) {
        return;
    }
    if (!allocate_buffer()) {
        fail(ENOMEM);
        return;
    }
    start(os::invalid_file, &sink);
}

void ShorelineXmlWriter::start(std::intptr_t file, const ByteSink* sink) noexcept {
    file_ = file;
    if (sink != nullptr) {
        sink_ = *sink;
    }
    used_ = 0;
    polygon_open_ = false;
    // Must precede the append, which copies nothing in any other state.
    state_ = State::writing;
    append(detail::document_head);
}

void ShorelineXmlWriter::begin_polygon() noexcept {
    if (in_order(false)) {
        polygon_open_ = true;
        append(detail::polygon_start);
    }
}

void ShorelineXmlWriter::end_polygon() noexcept {
    if (in_order(true)) {
        polygon_open_ = false;
        append(detail::polygon_end);
    }
}

// Drops the text still in the buffer instead of writing it. Safe to repeat, since the file and
// buffer are reset once released. A document in progress becomes failed, which keeps later calls
// off the null buffer; the other states stay as they are.
void ShorelineXmlWriter::abandon() noexcept {
    if (file_ != os::invalid_file) {
        os::close_file(file_);
        file_ = os::invalid_file;
    }
    std::free(buffer_);
    buffer_ = nullptr;
    used_ = 0;
    if (state_ == State::writing) {
        state_ = State::failed;
    }
}

// Fills the buffer to its exact end before handing it over. With 4 bytes of room, the 11 of
// polygon_start go as 4, a full load, then 7. While the writer is writing, used_ is below
// buffer_size between calls, so each pass copies something; a refused load ends the loop and drops
// the rest.
void ShorelineXmlWriter::append(std::string_view text) noexcept {
    while (state_ == State::writing && !text.empty()) {
        const std::size_t room = buffer_size - used_;
        const std::size_t count = std::min(room, text.size());
        std::memcpy(buffer_ + used_, text.data(), count);
        used_ += count;
        text.remove_prefix(count);
        if (used_ == buffer_size) {
            hand_over_buffer();
        }
    }
}

// Takes a partial load too, as the last one of a document usually is.
void ShorelineXmlWriter::hand_over_buffer() noexcept {
    bool written = false;
    if (file_ != os::invalid_file) {
        written = os::write_all(file_, reinterpret_cast<const unsigned char*>(buffer_), used_);
        if (!written) {
            fail(os::last_error());
        }
    } else {
        written = sink_.write(std::string_view(buffer_, used_));
        if (!written) {
            // The sink answers only yes or no, so there is no system error to keep.
            fail(0);
        }
    }
    used_ = 0;
}

bool ShorelineXmlWriter::first_call() noexcept {
    if (state_ == State::unopened) {
        return true;
    }
    // A writer that has already failed keeps the system error of its first failure.
    if (state_ != State::failed) {
        fail(0);  // a writer serves one document: begun twice, or again after its end
    }
    return false;
}

bool ShorelineXmlWriter::in_order(bool inside_polygon) noexcept {
    if (state_ == State::writing && polygon_open_ == inside_polygon) {
        return true;
    }
    if (state_ != State::failed) {
        fail(0);  // a call out of order: what it would write would not be the document
    }
    return false;
}

// Releases nothing: the file and buffer stay owned until abandon or the end of the document.
void ShorelineXmlWriter::fail(int system_error) noexcept {
    state_ = State::failed;
    system_error_ = system_error;
}

LURVO_END_NAMESPACE
