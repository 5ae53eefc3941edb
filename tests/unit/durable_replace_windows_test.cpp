// What a crash can leave on Windows (Windows only, under Wine here): the calls that decide it,
// seen by replacing this program's own import table entries for WriteFile, FlushFileBuffers and
// MoveFileExW with recorders that pass each call on. The library is linked into this program, so
// its calls go through those entries. convert_file_atomically flushes the document after its
// last write and before the write-through move over the output; a failed flush fails it and
// leaves the output as it was; convert_file flushes and moves nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "lurvo/conversion.h"
#include "test_support.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace lurvo::detail {
namespace {

// The last part of a Windows path, narrowed (the tests' names are ASCII).
std::string leaf(const std::wstring& path) {
    const std::size_t at = path.find_last_of(L"\\/");
    const std::wstring name = at == std::wstring::npos ? path : path.substr(at + 1);
    return std::string(name.begin(), name.end());
}

std::string leaf_of(HANDLE file) {
    std::wstring path(1024, L'\0');
    const DWORD length =
        ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0 || length >= path.size()) {
        return "?";
    }
    path.resize(length);
    return leaf(path);
}

// The calls seen while a Recorder lives, in order: "write NAME" (a run of writes to one file
// as one line), "flush NAME", "move FROM TO" with " write-through" when the move asked for it.
std::vector<std::string> calls;
bool recording = false;
bool flush_fails = false;

void record(const std::string& call) {
    if (recording && (calls.empty() || calls.back() != call || call.rfind("write ", 0) != 0)) {
        calls.push_back(call);
    }
}

using WriteFileFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using FlushFileBuffersFunction = BOOL(WINAPI*)(HANDLE);
using MoveFileExWFunction = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
WriteFileFunction next_write_file = nullptr;
FlushFileBuffersFunction next_flush_file_buffers = nullptr;
MoveFileExWFunction next_move_file_ex = nullptr;

BOOL WINAPI recorded_write_file(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                                LPOVERLAPPED overlapped) {
    if (recording && ::GetFileType(file) == FILE_TYPE_DISK) {
        record("write " + leaf_of(file));
    }
    return next_write_file(file, data, size, written, overlapped);
}

BOOL WINAPI recorded_flush_file_buffers(HANDLE file) {
    record("flush " + leaf_of(file));
    if (recording && flush_fails) {
        ::SetLastError(ERROR_IO_DEVICE);  // a failing disk
        return FALSE;
    }
    return next_flush_file_buffers(file);
}

BOOL WINAPI recorded_move_file_ex(LPCWSTR from, LPCWSTR to, DWORD flags) {
    record("move " + leaf(from) + " " + leaf(to) +
           ((flags & MOVEFILE_WRITE_THROUGH) != 0 ? " write-through" : ""));
    return next_move_file_ex(from, to, flags);
}

// Puts `replacement` in this program's import table entry for kernel32's `function` and
// answers the address it held; nullptr when the program imports no such function.
void* replace_import(const char* function, void* replacement) {
    auto* const base = reinterpret_cast<unsigned char*>(::GetModuleHandleW(nullptr));
    const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* const headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name != 0; ++module) {
        if (::_stricmp(reinterpret_cast<const char*>(base + module->Name), "kernel32.dll") != 0) {
            continue;
        }
        const DWORD names_at =
            module->OriginalFirstThunk != 0 ? module->OriginalFirstThunk : module->FirstThunk;
        auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + names_at);
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) {
                continue;
            }
            const auto* by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) {
                continue;
            }
            DWORD protection = 0;
            ::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE,
                             &protection);
            // The entry holds an address as an integer, as the loader wrote it.
            void* const previous =
                reinterpret_cast<void*>(slot->u1.Function);  // NOLINT(performance-no-int-to-ptr)
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            ::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

// Puts the recorders in the import table, once: they stay there, passing every call on. False
// when the program imports no WriteFile or MoveFileExW; one that imports no FlushFileBuffers
// calls none, which the tests then see.
bool install_recorders() {
    if (next_write_file == nullptr) {
        next_write_file = reinterpret_cast<WriteFileFunction>(
            replace_import("WriteFile", reinterpret_cast<void*>(&recorded_write_file)));
        next_flush_file_buffers = reinterpret_cast<FlushFileBuffersFunction>(replace_import(
            "FlushFileBuffers", reinterpret_cast<void*>(&recorded_flush_file_buffers)));
        next_move_file_ex = reinterpret_cast<MoveFileExWFunction>(
            replace_import("MoveFileExW", reinterpret_cast<void*>(&recorded_move_file_ex)));
    }
    return next_write_file != nullptr && next_move_file_ex != nullptr;
}

struct Watched {
    ConversionResult result;
    std::vector<std::string> calls;
};

class DurableReplaceOnWindows : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(install_recorders());
        // Three buffer loads of document, so three writes.
        test::write_file(dir / "coast.b",
                         test::ShorelineBuilder().polygon(1, 50000).repeated_point(50000).bytes());
        test::write_file(dir / "out.xml", std::string("an older document"));
    }

    // `conversion` of coast.b into out.xml, its calls recorded; every flush fails when
    // `flush_fails_then`.
    Watched watch(ConversionResult (*conversion)(const char*, const char*),
                  bool flush_fails_then = false) const {
        calls.clear();
        flush_fails = flush_fails_then;
        recording = true;
        Watched watched{conversion(input.c_str(), output.c_str()), {}};
        recording = false;
        flush_fails = false;
        watched.calls = calls;
        return watched;
    }

    std::string document() const {
        std::string text = test::document_head + "<polygon>\r\n";
        for (int i = 0; i < 50000; ++i) {
            text += "<point x=\"1.00000\" y=\"0.00000\" z=\"0.00000\"/>\r\n";
        }
        return text + "</polygon>\r\n" + test::document_end;
    }

    test::ScopedTempDir dir;
    const std::string input = test::path_text(dir / "coast.b");
    const std::string output = test::path_text(dir / "out.xml");
};

TEST_F(DurableReplaceOnWindows, DocumentIsFlushedBeforeTheWriteThroughMove) {
    const Watched watched = watch(convert_file_atomically);
    EXPECT_TRUE(watched.result.ok()) << watched.result.sentence();
    ASSERT_EQ(watched.calls.size(), 3U);
    const std::string temporary = watched.calls[0].substr(6);
    EXPECT_EQ(temporary.rfind("out.xml.lurvo-", 0), 0U) << temporary;
    EXPECT_EQ(watched.calls,
              (std::vector<std::string>{"write " + temporary, "flush " + temporary,
                                        "move " + temporary + " out.xml write-through"}));
    EXPECT_TRUE(test::read_file(dir / "out.xml") == document());
    EXPECT_EQ(test::directory_entries(dir.path()),
              (std::vector<std::string>{"coast.b", "out.xml"}));
}

TEST_F(DurableReplaceOnWindows, FailedFlushLeavesTheOutputAsItWas) {
    const Watched watched = watch(convert_file_atomically, true);
    EXPECT_EQ(watched.result.outcome(), Outcome::write_failed);
    EXPECT_EQ(watched.result.system_error(), EIO);
    EXPECT_EQ(watched.result.sentence(), "Could not write file " + output + ".");
    ASSERT_EQ(watched.calls.size(), 2U);
    EXPECT_EQ(watched.calls[1], "flush " + watched.calls[0].substr(6));
    EXPECT_TRUE(test::read_file(dir / "out.xml") == "an older document");
    EXPECT_EQ(test::directory_entries(dir.path()),
              (std::vector<std::string>{"coast.b", "out.xml"}));
}

TEST_F(DurableReplaceOnWindows, ConvertFileWritesInPlaceWithoutFlushing) {
    const Watched watched = watch(convert_file);
    EXPECT_TRUE(watched.result.ok()) << watched.result.sentence();
    EXPECT_EQ(watched.calls, std::vector<std::string>{"write out.xml"});
    EXPECT_TRUE(test::read_file(dir / "out.xml") == document());
}

}  // namespace
}  // namespace lurvo::detail
