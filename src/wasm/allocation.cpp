// The C++ allocation functions of the two WebAssembly modules, on malloc and
// free. The engine allocates its streams with new (std::nothrow), which
// libc++'s own version routes through the new-handler machinery: that links
// std::terminate's default handler, its message on stderr and with it
// WASI's file imports, which a module loaded with no imports cannot have.
// Here an allocation that fails is a null pointer, which the engine turns
// into ZARN_E_MEMORY (the modules are built without exceptions, so nothing
// may throw).
// Nothing for any other target: a build that compiles every file of src/
// natively keeps its own C++ allocation functions.
#if defined(__wasm__)
#include <cstdlib>
#include <new>

// The library's float model, as every source of it: the refusal of x87
// arithmetic (this file has none; the rule is for every file).
#include "series/float_model.h"

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size > 0 ? size : 1);
}

void* operator new(std::size_t size) {
    // Not used by the engine; without exceptions a failure can only stop.
    void* p = std::malloc(size > 0 ? size : 1);
    if (p == nullptr) __builtin_trap();
    return p;
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif  // __wasm__
