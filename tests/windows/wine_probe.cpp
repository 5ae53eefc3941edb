// What the Wine tests ask of Windows itself, as a Windows program:
//
//   wine_probe code-page              prints the ANSI code page (GetACP) of this process
//   wine_probe crash [FILE]           writes FILE (when given), then reads address 0
//   wine_probe copy-to UNITS SOURCE   copies SOURCE to the name UNITS; status 1 when refused
//   wine_probe start PROGRAM UNITS    runs PROGRAM with the one argument UNITS on the inherited
//                                     standard handles and exits with its status
//   wine_probe resources EXE          prints EXE's version texts and its application manifest
//
// UNITS spells a name as UTF-16 units, four hexadecimal digits each ("d800002e0062" is an
// unpaired surrogate, then ".b"), so that names the Unix side cannot spell reach Windows whole.
// Status 2 for wrong usage or a failure of the probe itself.
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

constexpr int probe_failed = 2;

// RT_MANIFEST, and the resource of a program's own manifest, in the wide functions' spelling.
const wchar_t* manifest_type() {
    return MAKEINTRESOURCEW(24);
}
const wchar_t* program_manifest() {
    return MAKEINTRESOURCEW(1);
}

int fail(const char* what) {
    std::printf("wine_probe: %s failed, error %lu\n", what, ::GetLastError());
    return probe_failed;
}

bool parse_units(const wchar_t* hex, std::wstring& units) {
    const std::size_t length = std::wcslen(hex);
    if (length % 4 != 0) {
        return false;
    }
    for (std::size_t at = 0; at < length; at += 4) {
        const std::wstring digits(hex + at, 4);
        wchar_t* end = nullptr;
        const unsigned long unit = std::wcstoul(digits.c_str(), &end, 16);
        if (*end != L'\0') {
            return false;
        }
        units.push_back(static_cast<wchar_t>(unit));
    }
    return true;
}

int crash(const wchar_t* file) {
    if (file != nullptr) {
        const HANDLE handle = ::CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        ::WriteFile(handle, "<partial", 8, &written, nullptr);
        ::CloseHandle(handle);
    }
    const int* volatile nowhere = nullptr;
    return *nowhere;  // cppcheck-suppress nullPointer ; the crash is this command's purpose
}

int start(const wchar_t* program, const std::wstring& argument) {
    if (argument.find(L'"') != std::wstring::npos) {
        return fail("quoting the argument");
    }
    std::wstring command = L"\"" + std::wstring(program) + L"\" \"" + argument + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return fail("CreateProcessW");
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = probe_failed;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

void print_utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    std::fputs(bytes.c_str(), stdout);
}

int resources(const wchar_t* exe) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(exe, &ignored);
    std::vector<unsigned char> info(size);
    if (size == 0 || !::GetFileVersionInfoW(exe, 0, size, info.data())) {
        std::printf("no version resource\n");
    } else {
        for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileDescription"}) {
            const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
            void* value = nullptr;
            UINT length = 0;
            print_utf8(name);
            std::fputs(": ", stdout);
            if (::VerQueryValueW(info.data(), key.c_str(), &value, &length) && length > 0) {
                print_utf8(static_cast<const wchar_t*>(value));
            }
            std::fputs("\n", stdout);
        }
    }
    const HMODULE module = ::LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const HRSRC found =
        module == nullptr ? nullptr : ::FindResourceW(module, program_manifest(), manifest_type());
    if (found == nullptr) {
        std::printf("no manifest\n");
        return 0;
    }
    const HGLOBAL loaded = ::LoadResource(module, found);
    const void* data = loaded == nullptr ? nullptr : ::LockResource(loaded);
    if (data == nullptr) {
        return fail("LoadResource");
    }
    std::fwrite(data, 1, ::SizeofResource(module, found), stdout);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    std::wstring units;
    if (command == L"code-page" && argc == 2) {
        std::printf("%u\n", ::GetACP());
        return 0;
    }
    if (command == L"crash" && argc <= 3) {
        return crash(argc == 3 ? argv[2] : nullptr);
    }
    if (command == L"copy-to" && argc == 4 && parse_units(argv[2], units)) {
        return ::CopyFileW(argv[3], units.c_str(), FALSE) ? 0 : 1;
    }
    if (command == L"start" && argc == 4 && parse_units(argv[3], units)) {
        return start(argv[2], units);
    }
    if (command == L"resources" && argc == 3) {
        return resources(argv[2]);
    }
    std::printf("usage: see the comment at the top of wine_probe.cpp\n");
    return probe_failed;
}
