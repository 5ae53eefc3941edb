// Memory for the run's buffers, obtained without exceptions.
//
// By malloc, not by new: libstdc++'s nothrow new is its throwing new inside a catch, and under
// a tight address-space limit the exception object itself finds no memory (the emergency pool
// that would hold it is allocated at start-up, and fails first), so the process is ended
// instead of answered. malloc answers with a null pointer, which is all the caller needs.
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <cstddef>
#include <cstdlib>
#include <memory>

LURVO_BEGIN_NAMESPACE
namespace detail::os {

struct FreeMemory {
    void operator()(void* memory) const noexcept { std::free(memory); }
};

// An owned array of bytes (char or unsigned char), released with free.
template <class Byte>
using ByteBuffer = std::unique_ptr<Byte[], FreeMemory>;

// `size` bytes, not initialised, or a null buffer when there is not enough memory.
template <class Byte>
ByteBuffer<Byte> allocate_bytes(std::size_t size) noexcept {
    static_assert(sizeof(Byte) == 1);
    return ByteBuffer<Byte>(static_cast<Byte*>(std::malloc(size)));
}

}  // namespace detail::os
LURVO_END_NAMESPACE
