// The loader behind the functions of lazy_library(): a library named there is opened at the
// first call of one of its functions, and every function of the table is looked up at once.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Laid out by the generated assembly, one per library.
struct LazyLibrary
{
    const char* soname;
    std::size_t count;
    const char* const* names;
    void** table;
    void* handle;
};

[[noreturn]] void cannotLoad(const char* what)
{
    std::fprintf(stderr, "spoolar: %s\n", what);
    std::abort();
}

} // namespace

// Called from a function's first call, with the caller's argument registers saved: returns
// the address of the function and keeps the addresses of all of them in the table, so later
// calls jump there directly. A library that cannot be opened, or lacks a function, ends the
// program, as it would have at start had it been linked the usual way.
extern "C" void* spoolar_lazy_resolve(LazyLibrary* library, std::size_t index)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    if (library->handle == nullptr) {
        void* handle = ::dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            cannotLoad(::dlerror());
        for (std::size_t i = 0; i < library->count; ++i) {
            void* function = ::dlsym(handle, library->names[i]);
            if (function == nullptr)
                cannotLoad(::dlerror());
            library->table[i] = function;
        }
        library->handle = handle;
    }
    return library->table[index];
}
