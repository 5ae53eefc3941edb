#include "lurvo/conversion.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "conversion/polygon_batch.h"
#include "conversion/polygon_loop.h"
#include "conversion/sentences.h"
#include "document_writer/writer_access.h"
#include "lurvo/polygon_cursor.h"
#include "os/file_io.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

ReadingEnd convert_polygons(PolygonCursor& cursor, ShorelineXmlWriter& writer,
                            const BlockPathKernels& kernels) noexcept {
    // A write failure ends the loop with the counts of the polygons begun and the points before
    // the block that failed, the cursor's counts less those it read beyond.
    const auto write_failure = [&](std::size_t unwritten_polygons, std::size_t unwritten_points) {
        ReadingEnd end = cursor.end();
        end.outcome = Outcome::write_failed;
        end.system_error = writer.system_error();
        end.polygon_count -= unwritten_polygons;
        end.point_count -= unwritten_points;
        return end;
    };
    VertexBlock block;
    PolygonBatch batch;
    // Writes the batch and empties it; on a refused write, the end, with what was read beyond
    // the batch counted as not read.
    const auto write_batch = [&](std::size_t polygons_beyond,
                                 std::size_t points_beyond) -> std::optional<ReadingEnd> {
        const WriterAccess::PolygonsWritten written = batch.write(writer, kernels, block);
        if (writer.failed()) {
            return write_failure(batch.polygons() - written.polygons + polygons_beyond,
                                 batch.points() - written.points + points_beyond);
        }
        batch.clear();
        return std::nullopt;
    };
    for (;;) {
        // Short polygons that the reader holds whole go through the block path together, as
        // many as one block takes; the batch is written before any other polygon is read.
        if (!batch.full()) {
            if (const std::optional<PointRecords> records =
                    cursor.next_buffered_polygon(batch.room())) {
                const std::int16_t wrap_flag = cursor.header().wrap_flag;
                const std::int32_t east_limit = cursor.east_limit();
                if (!batch.takes(wrap_flag, east_limit)) {
                    if (const std::optional<ReadingEnd> end = write_batch(1, records->count)) {
                        return *end;
                    }
                }
                batch.add(*records, wrap_flag, east_limit);
                continue;
            }
        }
        if (!batch.empty()) {
            if (const std::optional<ReadingEnd> end = write_batch(0, 0)) {
                return *end;
            }
            continue;
        }
        // A polygon longer than a block, or one that the reader must read on for.
        if (!cursor.next_polygon()) {
            break;
        }
        writer.begin_polygon();
        const std::int16_t wrap_flag = cursor.header().wrap_flag;
        const std::int32_t east_limit = cursor.east_limit();
        // Points go through in blocks of whole records, in file order. A block is written up
        // to the first record that did not arrive, and only then is the cut reported, so the
        // writer sees exactly the points that it would see one at a time.
        while (cursor.points_left() != 0) {
            const PointRecords records = cursor.read_point_records(point_block_size);
            kernels.to_point_codes(records, wrap_flag, east_limit, block);
            WriterAccess::write_point_codes(writer, block.codes, records.count);
            if (writer.failed()) {
                return write_failure(0, records.count);
            }
            if (records.cut_short) {
                return cursor.end();
            }
        }
        writer.end_polygon();
        if (writer.failed()) {
            return write_failure(0, 0);
        }
    }
    return cursor.end();
}

// Fills in a result. Its sentence is composed in memory reserved before the conversion began,
// so that composing it needs no allocation that could fail half-way.
struct ConversionResultAccess {
    static bool reserve_sentence(ConversionResult& result, std::string_view input,
                                 std::string_view output) noexcept {
        try {
            result.sentence_.reserve(longest_sentence(input, output));
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // `end` with its sentence, composed within the capacity reserved (so without an
    // allocation), or none when it does not fit.
    static void fill(ConversionResult& result, const ReadingEnd& end, std::string_view input,
                     std::string_view output) noexcept {
        result.end_ = end;
        result.sentence_.clear();
        const SentenceDetails details{input, output, end.polygon_id, end.point_index};
        std::size_t size = 0;
        compose_sentence(end.outcome, details,
                         [&size](std::string_view piece) { size += piece.size(); });
        if (size <= result.sentence_.capacity()) {
            compose_sentence(end.outcome, details,
                             [&result](std::string_view piece) { result.sentence_.append(piece); });
        }
    }

    // What the polygon loop read and converted: the counts and the bytes dropped.
    static void count(ConversionResult& result, const ReadingEnd& end) noexcept {
        result.end_ = end;
    }

    // The result of a reading that ended as `end`, with its sentence, moved out (a move
    // allocates nothing).
    static ConversionResult&& end(ConversionResult& result, const ReadingEnd& end,
                                  const SentenceDetails& details) noexcept {
        fill(result, end, details.input, details.output);
        return std::move(result);
    }

    // The result of `outcome`, with the counts so far.
    static ConversionResult&& end(ConversionResult& result, Outcome outcome,
                                  const SentenceDetails& details, int system_error = 0) noexcept {
        ReadingEnd failed = result.end_;
        failed.outcome = outcome;
        failed.system_error = system_error;
        return end(result, failed, details);
    }
};

namespace {

// Where a conversion's document goes: a file at a path, written as it goes or replaced whole,
// or a sink.
struct Destination {
    const char* path;  // nullptr for a sink
    ByteSink sink;
    const char* name;  // the output in messages
    bool replaced_whole = false;
};

// The output of convert_file_atomically while its document is written beside it: the file that
// the document replaces (held open and locked, when there is one) and the temporary file.
// Unless `commit` succeeds, the temporary file is removed and the output stays as it was.
class Replacement {
  public:
    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement() {
        if (!temporary_.empty()) {
            os::remove_file(temporary_.c_str());
        }
        if (held_ != os::invalid_file) {
            os::close_file(held_);
        }
    }

    // The file the writer is to write: the new temporary file, or, for an output that is no
    // regular file (a device, a named pipe: nothing to replace), the output itself, locked as
    // convert_file locks it. invalid_file on failure, with error().
    os::NativeFile begin(const char* output) noexcept {
        try {
            target_ = output;
            if (!os::resolve_link(output, target_)) {
                return failure();
            }
        } catch (const std::bad_alloc&) {
            error_ = ENOMEM;
            return os::invalid_file;
        }
        const os::NativeFile existing = os::open_existing_for_writing(target_.c_str());
        if (existing == os::invalid_file) {
            if (os::last_error() != ENOENT) {
                return failure();  // a read-only file, a directory: refused as convert_file refuses
            }
        } else if (!os::lock_for_writing(existing)) {
            error_ = os::last_error();
            os::close_file(existing);
            return os::invalid_file;
        } else if (!os::is_regular_file(existing)) {
            return existing;  // written directly; the writer closes it
        } else {
            held_ = existing;
        }
        return create_temporary();
    }

    // Closes `file`, the one that begin gave, whose document is complete, and renames the
    // temporary file over the output (for an output written directly, only the close). False
    // when any step fails, with error(); the output is then untouched.
    bool commit(os::NativeFile file) noexcept {
        if (temporary_.empty()) {
            return close(file);
        }
        // The document on the disk before its name: renamed first, a crash could leave the
        // output's name on a file whose data never reached the disk, empty or in part.
        if (!os::sync_file(file)) {
            error_ = os::last_error();
            os::close_file(file);
            return false;
        }
        if (!close(file)) {
            return false;
        }
        const os::NativeFile held = std::exchange(held_, os::invalid_file);
        if (!os::replace_file(temporary_.c_str(), target_.c_str(), held)) {
            error_ = os::last_error();
            return false;
        }
        temporary_.clear();
        // The rename on the disk too, so that a crash from now on keeps the new document. Its
        // failure is no failed conversion: the output is already the whole new document, for
        // every reader, and a failure must leave it untouched; the document's own bytes are on
        // the disk, so a crash can at worst bring back the old output, never a partial one.
        // And a directory may refuse what a conversion needs no more than write access for
        // (one without read permission cannot be opened; some file systems sync no directory).
        os::sync_directory_of(target_.c_str());
        return true;
    }

    int error() const noexcept { return error_; }

  private:
    bool close(os::NativeFile file) noexcept {
        if (!os::close_file(file)) {
            error_ = os::last_error();
            return false;
        }
        return true;
    }

    os::NativeFile failure() noexcept {
        error_ = os::last_error();
        return os::invalid_file;
    }

    // A name in the output's directory that no other conversion uses at the same time: the
    // output's name, the process and a count of this process's attempts, mixed with the clock
    // against a name left behind by an earlier process of the same number.
    os::NativeFile create_temporary() noexcept {
        static std::atomic<std::uint64_t> attempts{0};
        const auto now =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        try {
            for (int tries = 0; tries < 100; ++tries) {
                const std::uint64_t unique = (now * 0x9E3779B97F4A7C15ULL) ^ attempts++;
                temporary_ = target_ + ".lurvo-" + std::to_string(os::process_id()) + "-" +
                             std::to_string(unique % 1000000007ULL) + ".tmp";
                const os::NativeFile file = os::create_new_for_writing(temporary_.c_str());
                if (file != os::invalid_file) {
                    return file;
                }
                error_ = os::last_error();
                temporary_.clear();
                if (error_ != EEXIST) {
                    return os::invalid_file;
                }
            }
        } catch (const std::bad_alloc&) {
            error_ = ENOMEM;
            temporary_.clear();
        }
        return os::invalid_file;
    }

    std::string target_;     // the output, its link followed
    std::string temporary_;  // the temporary file while it exists
    os::NativeFile held_ = os::invalid_file;
    int error_ = 0;
};

ConversionResult convert(const char* input_path, const Destination& to) noexcept {
    using Access = ConversionResultAccess;
    ConversionResult result;
    SentenceDetails details{input_path, to.name};
    // Each buffer is allocated before the file it serves is opened, so that a lack of memory
    // ends the conversion before the output is touched (the cursor's open allocates first).
    PolygonCursor cursor;
    if (!Access::reserve_sentence(result, input_path, to.name)) {
        return Access::end(result, Outcome::not_enough_memory, details);
    }
    if (!cursor.open(input_path)) {
        return Access::end(result, cursor.end(), details);
    }
    // Truncating the output would wipe an input that is the output itself.
    if (to.path != nullptr && cursor.reader().is_same_file_as(to.path)) {
        return Access::end(result, Outcome::input_is_output, details);
    }

    // Before the writer: the writer closes the temporary file before it is removed.
    Replacement replacement;
    ShorelineXmlWriter writer;
    if (!writer.allocate_buffer()) {
        return Access::end(result, Outcome::not_enough_memory, details);
    }
    if (to.path == nullptr) {
        writer.begin_document(to.sink);
    } else if (!to.replaced_whole) {
        writer.begin_document(to.path);
    } else {
        const os::NativeFile file = replacement.begin(to.path);
        if (file == os::invalid_file) {
            return Access::end(result, Outcome::write_failed, details, replacement.error());
        }
        WriterAccess::begin_document_in(writer, file);
    }
    const auto write_failure = [&]() -> ConversionResult&& {
        const int error = writer.system_error();
        writer.abandon();
        return Access::end(result, Outcome::write_failed, details, error);
    };
    if (writer.failed()) {
        return write_failure();
    }

    const ReadingEnd end = convert_polygons(cursor, writer);
    Access::count(result, end);
    switch (end.outcome) {
        case Outcome::converted:
            break;
        case Outcome::write_failed:
            return write_failure();
        default:
            // A point list cut short or a read error where a header was due. What the writer
            // still buffers must not reach the output: the whole buffer loads written so far are
            // what a cut input leaves.
            writer.abandon();
            return Access::end(result, end, details);
    }

    cursor.close();
    if (to.replaced_whole) {
        // The writer hands its file back open, to be synced before the rename.
        const os::NativeFile file = WriterAccess::end_document_keeping_file(writer);
        if (!writer.failed() && !replacement.commit(file)) {
            return Access::end(result, Outcome::write_failed, details, replacement.error());
        }
    } else {
        writer.end_document();
    }
    if (writer.failed()) {
        return Access::end(result, Outcome::write_failed, details, writer.system_error());
    }
    return Access::end(result, Outcome::converted, details);
}

}  // namespace
}  // namespace detail

ConversionResult::ConversionResult() noexcept = default;
ConversionResult::ConversionResult(const ConversionResult& other) = default;
ConversionResult::ConversionResult(ConversionResult&& other) noexcept = default;
ConversionResult& ConversionResult::operator=(const ConversionResult& other) = default;
ConversionResult& ConversionResult::operator=(ConversionResult&& other) noexcept = default;
ConversionResult::~ConversionResult() = default;

ConversionResult::ConversionResult(const ReadingEnd& end, std::string_view input_path,
                                   std::string_view output_path) noexcept {
    using Access = detail::ConversionResultAccess;
    // Without the memory, the sentence stays empty, and sentence() reads the lack of it.
    if (end.outcome == Outcome::converted ||
        Access::reserve_sentence(*this, input_path, output_path)) {
        Access::fill(*this, end, input_path, output_path);
    } else {
        end_ = end;
    }
}

std::string_view ConversionResult::sentence() const noexcept {
    if (end_.outcome != Outcome::converted && sentence_.empty()) {
        // Only when no memory was left for the sentence.
        return detail::sentence_of_lack_of_memory;
    }
    return sentence_;
}

ConversionResult convert_file(const char* input_path, const char* output_path) noexcept {
    return detail::convert(input_path, {output_path, ByteSink(), output_path});
}

ConversionResult convert_file_atomically(const char* input_path, const char* output_path) noexcept {
    return detail::convert(input_path, {output_path, ByteSink(), output_path, true});
}

ConversionResult convert_to_sink(const char* input_path, ByteSink sink,
                                 const char* output_name) noexcept {
    return detail::convert(input_path, {nullptr, sink, output_name});
}

LURVO_END_NAMESPACE
