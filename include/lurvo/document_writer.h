// The shoreline document, written to a file or handed to a sink of the caller's:
//
//   <?xml version="1.0" encoding="iso-8859-1"?>
//   <shorelinedata>
//   <polygon>
//   <point x="1.00000" y="0.00000" z="0.00000"/>
//   </polygon>
//   </shorelinedata>
//
// Every line but the last ends with carriage return and line feed, written as bytes on every
// platform, so that the document is the same everywhere; the last byte is the ">" of the root
// end tag. Numbers are in the format of coordinate_format.h. Nothing comes from user data, so
// nothing is escaped.
//
//   lurvo::ShorelineXmlWriter writer;
//   writer.begin_document("coast.xml");
//   writer.begin_polygon();
//   writer.write_point({1.0, 0.0, 0.0});
//   writer.end_polygon();
//   writer.end_document();
//   if (writer.failed()) { /* writer.system_error() says why */ }
#pragma once

#include "lurvo/export.h"  // first: it stops a compiler that is not in C++20 mode

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "lurvo/unit_vector.h"

LURVO_BEGIN_NAMESPACE
namespace detail {
struct WriterAccess;  // what the library's own rooms use of the writer (its point lines)
}  // namespace detail

// Where a document's bytes go when not to a file: a callable of the caller's, taking a
// std::string_view of bytes and answering true when it took them all. A false answer, or an
// exception, counts as a refused write. Holds a reference: the callable must outlive every use.
//
//   std::string document;
//   auto append = [&document](std::string_view bytes) { document += bytes; return true; };
//   writer.begin_document(lurvo::ByteSink(append));
class ByteSink {
  public:
    // A sink that refuses every write.
    ByteSink() noexcept = default;

    template <class Callable>
    requires(!std::is_same_v<std::remove_cvref_t<Callable>, ByteSink> &&
             std::is_invocable_r_v<bool, Callable&,
                                   std::string_view>) explicit ByteSink(Callable& callable) noexcept
        : object_(const_cast<void*>(static_cast<const void*>(&callable))),
          call_([](void* object, std::string_view bytes) noexcept -> bool {
              try {
                  return (*static_cast<Callable*>(object))(bytes);
              } catch (...) {
                  return false;
              }
          }) {}

    // True when the callable took all of `bytes`.
    bool write(std::string_view bytes) const noexcept { return call_(object_, bytes); }

  private:
    static bool refuse(void* /*object*/, std::string_view /*bytes*/) noexcept { return false; }

    void* object_ = nullptr;
    bool (*call_)(void*, std::string_view) noexcept = refuse;
};

// Writes one document through one buffer of buffer_size bytes: text reaches the file or the
// sink only in whole buffer loads, one write each, and in one last write at `end_document`.
// Nothing else flushes, so a document abandoned before `end_document` has only the whole loads.
//
// No operation reports a failure. A failed open, a refused write or a failed close puts the
// writer in the state `failed`, where all later text is dropped and which it never leaves; the
// caller asks `failed()` and decides. So does any call out of order, which would make the
// document malformed: the order is begin_document once; for each polygon begin_polygon, its
// points (write_point, write_points) and end_polygon; then end_document once. A point outside a
// polygon, a polygon begun inside another, end_document with a polygon open or on a writer never
// begun, and any call after end_document, all leave the writer failed (system_error() 0). One
// writer serves one thread at a time and one document; separate writers are independent.
//
// A file is locked while the writer has it, so that two writers never interleave in one file
// (two runs in one directory, two threads converting to one path): begin_document takes an
// advisory lock of the file before it truncates it, and fails at once, with system_error()
// EWOULDBLOCK and the file untouched, when another writer holds it. The lock denies no one
// access to the data and is released when the file is closed. Character devices (the null
// device, a terminal) hold no document and are not locked; a named pipe is, since two writers
// would interleave in its one stream.
class ShorelineXmlWriter {
  public:
    enum class State { unopened, writing, closed, failed };

    static constexpr std::size_t buffer_size = std::size_t{1} << 20;

    LURVO_API ShorelineXmlWriter() noexcept;
    ShorelineXmlWriter(const ShorelineXmlWriter&) = delete;
    ShorelineXmlWriter& operator=(const ShorelineXmlWriter&) = delete;
    // A writer moves with its document (its file or sink, its buffer, its state and lock), so
    // that it can be returned from a function or kept in a container. The writer moved from is
    // as a new one (unopened, no buffer): it may be destroyed, or begin a document of its own.
    // A writer assigned to abandons its own unfinished document first (see `abandon`).
    LURVO_API ShorelineXmlWriter(ShorelineXmlWriter&& other) noexcept;
    LURVO_API ShorelineXmlWriter& operator=(ShorelineXmlWriter&& other) noexcept;
    // Abandons a document not ended (see `abandon`).
    LURVO_API ~ShorelineXmlWriter();

    // Allocates the buffer unless it is there already; false when there is not enough memory.
    // Called before `begin_document`, it tells a failed allocation apart from a failed open,
    // and the file is not touched when there is no memory to write it.
    LURVO_API bool allocate_buffer() noexcept;

    // Allocates the buffer if that was not done, opens `path` (creating it if need be), locks
    // it, truncates it to length 0, and writes the head. Without a buffer, or when another
    // writer holds the lock, the writer is failed and `path` is not changed. On Windows the
    // path is UTF-8 (WTF-8), opened by its wide name.
    LURVO_API void begin_document(const char* path) noexcept;
    // The same into `sink`, which receives each buffer load as it is full.
    LURVO_API void begin_document(ByteSink sink) noexcept;

    LURVO_API void begin_polygon() noexcept;
    // One point line for `v`.
    LURVO_API void write_point(const UnitVector& v) noexcept;
    // One point line for each vector, exactly as write_point would write them one by one, a
    // few times faster. Any doubles are accepted (values outside [-1, 1], infinities and NaNs
    // take the slower, general path).
    LURVO_API void write_points(std::span<const UnitVector> points) noexcept;
    LURVO_API void end_polygon() noexcept;
    // Writes the root end tag, hands over the buffer and closes the file: the state is then
    // `closed`, or `failed` when any of this or anything before it failed.
    LURVO_API void end_document() noexcept;

    // Ends an unfinished document without writing what is buffered: the file keeps the whole
    // buffer loads handed over so far and is closed, the buffer is released, and the state is
    // `failed` unless the document had ended. What a cut input leaves behind.
    LURVO_API void abandon() noexcept;

    State state() const noexcept { return state_; }
    bool failed() const noexcept { return state_ == State::failed; }
    // The error number (errno, or the nearest one on Windows) of the failed open, write or
    // close; 0 when none failed or the sink refused.
    int system_error() const noexcept { return system_error_; }

  private:
    friend struct detail::WriterAccess;

    void start(std::intptr_t file, const ByteSink* sink) noexcept;
    // True for a writer not yet begun; otherwise fails it (begun twice, or after its end).
    bool first_call() noexcept;
    // True when the document is being written and a polygon is open exactly when
    // `inside_polygon`; otherwise fails the writer.
    bool in_order(bool inside_polygon) noexcept;
    void append(std::string_view text) noexcept;
    void hand_over_buffer() noexcept;
    void fail(int system_error) noexcept;

    std::intptr_t file_;  // a POSIX descriptor or a Windows handle; -1 when none
    ByteSink sink_;       // used when there is no file
    char* buffer_ = nullptr;
    std::size_t used_ = 0;
    State state_ = State::unopened;
    bool polygon_open_ = false;  // between begin_polygon and end_polygon
    int system_error_ = 0;
};

LURVO_END_NAMESPACE
