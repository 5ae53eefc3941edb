// lurvo._lurvo: the library's public C++ interface (lurvo/lurvo.h), and nothing else of it, for
// the Python front in python/lurvo/__init__.py, which checks and converts the arguments, holds
// the public names and documents them. Every bit of a unit vector, every digit of the document
// and every sentence comes from the library; this file only moves values between Python's
// objects and the library's types, releases the interpreter's lock around the library's work,
// and turns the library's outcomes into Python's exceptions.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lurvo/lurvo.h"

namespace py = pybind11;

namespace {

// Vertices go between NumPy's arrays and the library's spans in blocks of this many, copied:
// a NumPy row of three doubles is not a lurvo::UnitVector object, so it is not used as one.
constexpr std::size_t block_size = 1024;

// A path as the caller gave it (str, bytes or os.PathLike) and as the library takes it: the
// bytes of os.fsencode, which hold no NUL.
struct Path {
    py::object given;  // os.fspath(path): str or bytes, the filename of an OSError
    std::string bytes;

    explicit Path(const py::handle& path) {
        PyObject* fspath = PyOS_FSPath(path.ptr());
        if (fspath == nullptr) {
            throw py::error_already_set();
        }
        given = py::reinterpret_steal<py::object>(fspath);
        py::object encoded = given;
        if (PyUnicode_Check(fspath) != 0) {
            PyObject* fs_bytes = PyUnicode_EncodeFSDefault(fspath);
            if (fs_bytes == nullptr) {
                throw py::error_already_set();
            }
            encoded = py::reinterpret_steal<py::object>(fs_bytes);
        }
        char* data = nullptr;
        Py_ssize_t size = 0;
        if (PyBytes_AsStringAndSize(encoded.ptr(), &data, &size) != 0) {
            throw py::error_already_set();
        }
        bytes.assign(data, static_cast<std::size_t>(size));
        if (bytes.find('\0') != std::string::npos) {
            throw py::value_error("embedded null byte");
        }
    }
};

// A sentence of the library's catalogue (paths in it as bytes), as os.fsdecode would give it.
py::str sentence_text(std::string_view sentence) {
    PyObject* text =
        PyUnicode_DecodeFSDefaultAndSize(sentence.data(), static_cast<Py_ssize_t>(sentence.size()));
    if (text == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(text);
}

[[noreturn]] void raise(const py::object& exception) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw py::error_already_set();
}

// lurvo's sentence added to an exception as a note, shown under its traceback as open()'s
// errors show nothing more: add_note from Python 3.11 on, __notes__ set alike before it.
void add_note(const py::object& exception, std::string_view sentence) {
    const py::str note = sentence_text(sentence);
    if (py::hasattr(exception, "add_note")) {
        exception.attr("add_note")(note);
    } else {
        py::list notes;
        notes.append(note);
        exception.attr("__notes__") = notes;
    }
}

// OSError(errno, strerror, filename) as open() raises it, the system's words for the error
// number as strerror and the path as filename, and lurvo's sentence as a note. Python makes it
// the subclass that the number names (FileNotFoundError for ENOENT, IsADirectoryError for
// EISDIR, BlockingIOError for EWOULDBLOCK, ...).
[[noreturn]] void raise_os_error(int error, std::string_view sentence, const Path& file) {
    const py::object number = error != 0 ? py::object(py::int_(error)) : py::object(py::none());
    const py::object reason = error != 0 ? py::module_::import("os").attr("strerror")(error)
                                         : py::object(sentence_text(sentence));
    const py::object exception =
        py::reinterpret_borrow<py::object>(PyExc_OSError)(number, reason, file.given);
    add_note(exception, sentence);
    raise(exception);
}

[[noreturn]] void raise_memory_error() {
    const lurvo::ConversionResult lack({.outcome = lurvo::Outcome::not_enough_memory}, {});
    raise(py::reinterpret_borrow<py::object>(PyExc_MemoryError)(sentence_text(lack.sentence())));
}

// lurvo's own exceptions, defined in Python (python/lurvo/_errors.py).
py::object lurvo_exception(const char* name) {
    return py::module_::import("lurvo._errors").attr(name);
}

// The exception of a failed conversion, reading or writing, with the library's sentence: an
// OSError for what the system reported (about `input` or `output`), lurvo's own otherwise.
[[noreturn]] void raise_failure(const lurvo::ConversionResult& result, const Path& input,
                                const Path& output) {
    const std::string_view sentence = result.sentence();
    switch (result.outcome()) {
        case lurvo::Outcome::not_enough_memory:
            raise_memory_error();
        case lurvo::Outcome::input_is_output:
            raise(lurvo_exception("Error")(sentence_text(sentence), input.given));
        case lurvo::Outcome::point_cut_short:
            // A read the system failed is an OSError; a file that merely ends is lurvo's.
            if (result.system_error() == 0) {
                raise(lurvo_exception("ShorelineReadError")(sentence_text(sentence),
                                                            result.polygon_id(),
                                                            result.point_index(), input.given));
            }
            raise_os_error(result.system_error(), sentence, input);
        case lurvo::Outcome::write_failed:
            raise_os_error(result.system_error(), sentence, output);
        case lurvo::Outcome::converted:
        case lurvo::Outcome::input_not_found:
        case lurvo::Outcome::header_read_error:
            break;
    }
    raise_os_error(result.system_error(), sentence, input);
}

// An object whose methods release the interpreter's lock is used by one thread at a time:
// a second thread that calls it meanwhile gets an error rather than a shared reader or writer.
class Exclusive {
  public:
    explicit Exclusive(bool& busy) : busy_(busy) {
        if (busy_) {
            throw py::value_error("in use by another thread");
        }
        busy_ = true;
    }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;
    ~Exclusive() { busy_ = false; }

  private:
    bool& busy_;
};

// The counts of a whole conversion, for lurvo.convert's result: (polygon_count, point_count,
// trailing_bytes).
py::tuple convert(const py::handle& input_path, const py::handle& output_path) {
    const Path input(input_path);
    const Path output(output_path);
    lurvo::ConversionResult result;
    {
        const py::gil_scoped_release unlocked;
        result = lurvo::convert_file(input.bytes.c_str(), output.bytes.c_str());
    }
    if (!result.ok()) {
        raise_failure(result, input, output);
    }
    return py::make_tuple(result.polygon_count(), result.point_count(), result.trailing_bytes());
}

// The allocator of a polygon's coordinates: a vector grows without writing zeros into the room
// that the cursor then fills.
template <class T>
struct FilledLaterAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = FilledLaterAllocator<U>;
    };
    FilledLaterAllocator() = default;
    template <class U>
    explicit FilledLaterAllocator(const FilledLaterAllocator<U>& /*other*/) noexcept {}
    template <class U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;  // default-initialized: not zeroed
    }
};
using Coordinates = std::vector<std::int32_t, FilledLaterAllocator<std::int32_t>>;

// A NumPy array that owns `values`, without a copy (but without the room a long point list
// grew into, which would stay with the array).
py::array_t<std::int32_t> to_array(Coordinates&& values) {
    if (values.capacity() - values.size() > values.size() / 8) {
        values.shrink_to_fit();
    }
    auto owned = std::make_unique<Coordinates>(std::move(values));
    const auto size = static_cast<py::ssize_t>(owned->size());
    std::int32_t* data = owned->data();
    const py::capsule owner(owned.get(),
                            [](void* vector) { delete static_cast<Coordinates*>(vector); });
    static_cast<void>(owned.release());  // the capsule deletes it from now on
    return py::array_t<std::int32_t>(size, data, owner);
}

// A shoreline file's polygons one by one, for lurvo.iter_polygons: the library's polygon
// cursor, each polygon gathered whole.
class ShorelineFile {
  public:
    explicit ShorelineFile(const py::handle& path) : path_(path) {
        bool opened = false;
        {
            const py::gil_scoped_release unlocked;
            opened = cursor_.open(path_.bytes.c_str());
        }
        if (!opened) {
            raise_failure(lurvo::ConversionResult(cursor_.end(), path_.bytes), path_, path_);
        }
    }

    // The next polygon as a tuple (polygon_id, point_count, attributes, wrap_flag,
    // attribute_short, east_limit, longitudes, latitudes), or None after the last one.
    py::object next_polygon() {
        const Exclusive exclusive(busy_);
        if (cursor_.ended()) {
            return py::none();
        }
        Points points;
        bool whole = false;
        {
            const py::gil_scoped_release unlocked;
            whole = read_polygon(points);
        }
        if (!whole) {
            cursor_.close();
            if (cursor_.end().outcome != lurvo::Outcome::converted) {
                raise_failure(lurvo::ConversionResult(cursor_.end(), path_.bytes), path_, path_);
            }
            return py::none();
        }
        const lurvo::PolygonHeader& header = cursor_.header();
        py::tuple attributes(header.attributes.size());
        for (std::size_t i = 0; i < header.attributes.size(); ++i) {
            attributes[i] = py::int_(header.attributes[i]);
        }
        return py::make_tuple(header.polygon_id, header.point_count, attributes, header.wrap_flag,
                              header.attribute_short, cursor_.east_limit(),
                              to_array(std::move(points.longitudes)),
                              to_array(std::move(points.latitudes)));
    }

    void close() {
        const Exclusive exclusive(busy_);
        cursor_.close();
        ended_early_ = !cursor_.ended();
    }

    // What the reading has read so far (lurvo::ReadingEnd), and once it read to the end of the
    // data the bytes after the last whole polygon; not those of a point record cut short, which
    // ended the reading with an exception.
    std::uint64_t polygon_count() const { return cursor_.end().polygon_count; }
    std::uint64_t point_count() const { return cursor_.end().point_count; }
    std::uint32_t trailing_bytes() const {
        const lurvo::ReadingEnd& end = cursor_.end();
        return end.outcome == lurvo::Outcome::converted ? end.trailing_bytes : 0;
    }

  private:
    struct Points {
        Coordinates longitudes;
        Coordinates latitudes;
    };

    // The most points reserved before any arrived: a count in the header is a claim that the
    // file may not hold.
    static constexpr std::size_t first_reservation = std::size_t{1} << 20;

    // The next polygon's header and all its points; false when the reading ended instead, or
    // ended within the point list.
    bool read_polygon(Points& points) {
        if (ended_early_ || !cursor_.next_polygon()) {
            return false;
        }
        const std::size_t due = cursor_.points_left();
        points.longitudes.reserve(std::min(due, first_reservation));
        points.latitudes.reserve(std::min(due, first_reservation));
        while (cursor_.points_left() != 0) {
            // Room for the next block of the reader's, then as many as arrived.
            const std::size_t size = points.longitudes.size();
            const std::size_t wanted =
                std::min(cursor_.points_left(), lurvo::ShorelineReader::max_point_records);
            points.longitudes.resize(size + wanted);
            points.latitudes.resize(size + wanted);
            const std::size_t arrived =
                cursor_.read_points(std::span(points.longitudes).subspan(size),
                                    std::span(points.latitudes).subspan(size));
            if (arrived < wanted) {
                points.longitudes.resize(size + arrived);
                points.latitudes.resize(size + arrived);
                return false;  // cut short: the reading has ended
            }
        }
        return true;
    }

    Path path_;
    lurvo::PolygonCursor cursor_;
    bool ended_early_ = false;  // closed before the reading ended
    bool busy_ = false;
};

using CoordinateArray = py::array_t<std::int32_t, py::array::c_style>;

py::array_t<double> unit_vectors(const CoordinateArray& longitudes,
                                 const CoordinateArray& latitudes, std::int16_t wrap_flag,
                                 std::int32_t east_limit) {
    if (longitudes.ndim() != 1 || latitudes.ndim() != 1 || longitudes.size() != latitudes.size()) {
        throw py::value_error("longitudes and latitudes must be 1-D arrays of the same length");
    }
    const auto count = static_cast<std::size_t>(longitudes.size());
    py::array_t<double> result({static_cast<py::ssize_t>(count), py::ssize_t{3}});
    const std::span<const std::int32_t> lon(longitudes.data(), count);
    const std::span<const std::int32_t> lat(latitudes.data(), count);
    const std::span<double> xyz(result.mutable_data(), 3 * count);
    {
        // The overload that takes the two arrays and writes the rows of doubles, x, y and z of
        // each vertex in turn: the layout of the (n, 3) result.
        const py::gil_scoped_release unlocked;
        lurvo::to_unit_vectors(lon, lat, wrap_flag, east_limit, xyz);
    }
    return result;
}

// One vertex through the library's to_unit_vector itself, as the bits of x, y and z: what the
// tests hold unit_vectors against.
py::tuple to_unit_vector_bits(std::int32_t longitude, std::int32_t latitude, std::int16_t wrap_flag,
                              std::int32_t east_limit) {
    const lurvo::UnitVector v = lurvo::to_unit_vector({longitude, latitude}, wrap_flag, east_limit);
    return py::make_tuple(std::bit_cast<std::uint64_t>(v.x), std::bit_cast<std::uint64_t>(v.y),
                          std::bit_cast<std::uint64_t>(v.z));
}

py::list format_coordinates(const py::array_t<double, py::array::c_style>& values) {
    const auto count = static_cast<std::size_t>(values.size());
    const double* data = values.data();
    py::list texts(count);
    std::array<char, lurvo::max_coordinate_length> text{};
    for (std::size_t i = 0; i < count; ++i) {
        const char* end = lurvo::format_coordinate(data[i], text.data());
        texts[i] = py::str(text.data(), static_cast<std::size_t>(end - text.data()));
    }
    return texts;
}

// One document, polygon by polygon, for lurvo.write_document.
class DocumentWriter {
  public:
    explicit DocumentWriter(const py::handle& path) : path_(path) {
        if (!writer_.allocate_buffer()) {
            raise_memory_error();
        }
        {
            const py::gil_scoped_release unlocked;
            writer_.begin_document(path_.bytes.c_str());
        }
        if (writer_.failed()) {
            raise_write_error();
        }
    }

    // One polygon of the rows of `points`, an (n, 3) array.
    void write_polygon(const py::array_t<double, py::array::c_style>& points) {
        const Exclusive exclusive(busy_);
        if (points.ndim() != 2 || points.shape(1) != 3) {
            throw py::value_error("a polygon's points must be an (n, 3) array");
        }
        if (writer_.state() != lurvo::ShorelineXmlWriter::State::writing) {
            throw py::value_error("the document has ended");
        }
        const auto count = static_cast<std::size_t>(points.shape(0));
        const double* rows = points.data();
        {
            const py::gil_scoped_release unlocked;
            std::array<lurvo::UnitVector, block_size> vectors;
            writer_.begin_polygon();
            for (std::size_t start = 0; start < count; start += block_size) {
                const std::size_t n = std::min(block_size, count - start);
                for (std::size_t i = 0; i < n; ++i) {
                    const double* row = rows + 3 * (start + i);
                    vectors[i] = lurvo::UnitVector{row[0], row[1], row[2]};
                }
                writer_.write_points(std::span(vectors.data(), n));
            }
            writer_.end_polygon();
        }
        if (writer_.failed()) {
            raise_write_error();
        }
    }

    // Ends the document and closes the file.
    void end() {
        const Exclusive exclusive(busy_);
        {
            const py::gil_scoped_release unlocked;
            writer_.end_document();
        }
        if (writer_.failed()) {
            raise_write_error();
        }
    }

    // Leaves an unfinished document as the library leaves it: the whole buffer loads so far.
    void abandon() {
        const Exclusive exclusive(busy_);
        writer_.abandon();
    }

  private:
    [[noreturn]] void raise_write_error() {
        const int error = writer_.system_error();
        writer_.abandon();
        raise_failure(
            lurvo::ConversionResult(
                {.outcome = lurvo::Outcome::write_failed, .system_error = error}, {}, path_.bytes),
            path_, path_);
    }

    Path path_;
    lurvo::ShorelineXmlWriter writer_;
    bool busy_ = false;
};

}  // namespace

PYBIND11_MODULE(_lurvo, module) {
    module.doc() =
        "The lurvo library's reader, geometry, number format, writer and conversion. Use the "
        "package lurvo, whose functions check their arguments before they come here.";
    module.attr("FIRST_EAST_LIMIT") = lurvo::first_east_limit;
    module.attr("LATER_EAST_LIMIT") = lurvo::later_east_limit;
    module.attr("library_version") = lurvo::library_version().text;

    module.def("convert", &convert, py::arg("input_path"), py::arg("output_path"),
               "Converts the shoreline file at input_path into a document at output_path "
               "(lurvo::convert_file), without the interpreter's lock, and returns "
               "(polygon_count, point_count, trailing_bytes); raises as lurvo.convert documents.");
    module.def("unit_vectors", &unit_vectors, py::arg("longitudes"), py::arg("latitudes"),
               py::arg("wrap_flag"), py::arg("east_limit"),
               "The (n, 3) array of lurvo::to_unit_vectors for C-contiguous int32 longitudes and "
               "latitudes of one length, without the interpreter's lock.");
    module.def("format_coordinates", &format_coordinates, py::arg("values"),
               "lurvo::format_coordinate of each value of a C-contiguous float64 array, as a "
               "list of str.");
    module.def("_to_unit_vector_bits", &to_unit_vector_bits, py::arg("longitude"),
               py::arg("latitude"), py::arg("wrap_flag"), py::arg("east_limit"),
               "The bits of x, y and z of lurvo::to_unit_vector for one vertex, as three "
               "integers: the reference the tests hold unit_vectors against.");

    py::class_<ShorelineFile>(module, "ShorelineFile",
                              "A shoreline file open for reading, polygon by polygon.")
        .def(py::init<const py::handle&>(), py::arg("path"),
             "Opens the file at path; OSError (FileNotFoundError, ...) when it cannot be opened.")
        .def("next_polygon", &ShorelineFile::next_polygon,
             "The next polygon as (polygon_id, point_count, attributes, wrap_flag, "
             "attribute_short, east_limit, longitudes, latitudes), or None after the last one; "
             "lurvo.ShorelineReadError for a point list cut short, OSError for a read error.")
        .def("close", &ShorelineFile::close, "Closes the file; next_polygon then gives None.")
        .def_property_readonly("polygon_count", &ShorelineFile::polygon_count,
                               "The polygons read so far.")
        .def_property_readonly("point_count", &ShorelineFile::point_count,
                               "The points read so far.")
        .def_property_readonly("trailing_bytes", &ShorelineFile::trailing_bytes,
                               "Once the reading has read to the end of the data, the bytes "
                               "after the last whole polygon that were ignored (1 to 35 when the "
                               "file ends inside a header); else 0.");

    py::class_<DocumentWriter>(module, "DocumentWriter",
                               "A document being written, polygon by polygon.")
        .def(py::init<const py::handle&>(), py::arg("path"),
             "Creates or truncates the file at path and writes the document's head; OSError "
             "when it cannot be created.")
        .def("write_polygon", &DocumentWriter::write_polygon, py::arg("points"),
             "Writes one polygon of the rows of a C-contiguous (n, 3) float64 array; OSError "
             "when a write fails, after which the document is abandoned.")
        .def("end", &DocumentWriter::end,
             "Ends the document and closes the file; OSError when that fails.")
        .def("abandon", &DocumentWriter::abandon,
             "Closes an unfinished document as it is: the whole buffer loads written so far.");
}
