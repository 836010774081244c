#pragma once
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace spoolar {

// A shared library opened at run time (dlopen) and its functions looked up by name, for the
// libraries that only some paths of the program use: linking them would cost every start the
// time of mapping them and everything they depend on. The library stays loaded until the
// process ends (libraries such as GnuTLS register exit handlers; unloading them is unsafe).
class SharedLibrary
{
public:
    // Opens the library by its file name as the dynamic loader finds it (e.g. "libcups.so.2");
    // a failure shows in error().
    explicit SharedLibrary(const std::string& fileName);

    // Sets `function` to the library's function `symbol`, or to null; the first failure is
    // kept for error().
    template <typename Function> void bind(Function& function, const char* symbol)
    {
        function = reinterpret_cast<Function>(find(symbol));
    }

    // Whether the library opened and every bound function was found.
    bool complete() const { return m_error.empty(); }
    // Why not, in Italian, naming the library; empty when complete.
    const std::string& error() const { return m_error; }

private:
    void* find(const char* symbol);

    std::string m_fileName;
    void* m_handle = nullptr;
    std::string m_error;
};

// A table of a library's functions (a struct of function pointers), filled the first time it
// is asked for, once per process and safe from any thread. `bindAll` binds every member.
template <typename Functions> class LazyLibrary
{
public:
    using BindAll = void (*)(SharedLibrary&, Functions&);

    LazyLibrary(std::string fileName, BindAll bindAll)
        : m_fileName(std::move(fileName)), m_bindAll(bindAll)
    {
    }

    bool loaded() { return load().m_loaded; }
    const std::string& error() { return load().m_error; }

    // The table; only once loaded() returned true. Asking for it without that check is a fault
    // of the program: it ends with a message instead of calling through a null pointer.
    const Functions& functions()
    {
        if (!loaded()) {
            std::fprintf(stderr, "spoolar: %s used without being loaded: %s\n", m_fileName.c_str(),
                         m_error.c_str());
            std::abort();
        }
        return m_functions;
    }

    // Loads another file instead, when the library was not looked for yet; false otherwise.
    bool useFile(std::string fileName)
    {
        std::lock_guard lock(m_mutex);
        if (m_looked)
            return false;
        m_fileName = std::move(fileName);
        return true;
    }

private:
    LazyLibrary& load()
    {
        std::call_once(m_once, [this] {
            std::string fileName;
            {
                std::lock_guard lock(m_mutex);
                m_looked = true;
                fileName = m_fileName;
            }
            SharedLibrary library(fileName);
            m_bindAll(library, m_functions);
            m_loaded = library.complete();
            m_error = library.error();
        });
        return *this;
    }

    std::once_flag m_once;
    std::mutex m_mutex;
    std::string m_fileName;
    BindAll m_bindAll;
    bool m_looked = false;
    bool m_loaded = false;
    Functions m_functions{};
    std::string m_error;
};

} // namespace spoolar
