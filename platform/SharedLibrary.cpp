#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace spoolar {
namespace {

std::string loaderError()
{
    const char* text = dlerror();
    return text ? text : "errore sconosciuto";
}

} // namespace

SharedLibrary::SharedLibrary(const std::string& fileName) : m_fileName(fileName)
{
    // RTLD_NOW: a library that lacks something it needs fails here, not at a later call.
    m_handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_error = "libreria " + m_fileName + " non disponibile (" + loaderError() + ")";
}

void* SharedLibrary::find(const char* symbol)
{
    if (!m_handle)
        return nullptr;
    dlerror();
    void* address = dlsym(m_handle, symbol);
    if (!address && m_error.empty())
        m_error = "libreria " + m_fileName + " non utilizzabile: manca la funzione " + symbol;
    return address;
}

} // namespace spoolar
