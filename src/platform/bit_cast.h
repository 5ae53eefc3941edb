// std::bit_cast for a standard library that lacks it (libc++ before 14, emscripten's among
// them), defined by the compiler's builtin, which is what the standard one is made of. Every
// compiler the library is built with has the builtin (clang since 9, GCC since 11).
//
// The library spells std::bit_cast (number_format/fast_coordinate_text.h, the sine and cosine
// of geometry/fast_sin_cos.h, the certainties of block_path/block_path.cpp); a build on such a
// standard library includes this header ahead of every source file
// (-include platform/bit_cast.h, as the WebAssembly build does), and elsewhere it is not used.
//
//   const auto bits = std::bit_cast<std::uint64_t>(1.0);   // 0x3ff0000000000000
#pragma once

#include <bit>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

}  // namespace std
#endif
