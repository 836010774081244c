/*
 * Loads libcurl lazily through one process-wide loader, and exposes its state, error text,
 * function table and file choice through four free functions. bindAll gives the loader the
 * exported name to look up for each member of the table.
 */
#include "platform/CurlLibrary.h"

#include "platform/SharedLibrary.h"

namespace spoolar {
namespace {

void bindAll(SharedLibrary& library, CurlFunctions& f)
{
    library.bind(f.easy_cleanup, "curl_easy_cleanup");
    library.bind(f.easy_escape, "curl_easy_escape");
    library.bind(f.easy_init, "curl_easy_init");
    library.bind(f.easy_perform, "curl_easy_perform");
    library.bind(f.easy_reset, "curl_easy_reset");
    library.bind(f.easy_setopt, "curl_easy_setopt");
    library.bind(f.easy_strerror, "curl_easy_strerror");
    library.bind(f.free, "curl_free");
    library.bind(f.global_cleanup, "curl_global_cleanup");
    library.bind(f.global_init, "curl_global_init");
    library.bind(f.slist_append, "curl_slist_append");
    library.bind(f.slist_free_all, "curl_slist_free_all");
}

LazyLibrary<CurlFunctions>& loader()
{
    // This function-local static is built on the first call from any thread, and the language
    // guarantees it is initialized only once. Every public function here, useLibcurlFile included,
    // goes through this same object.
    static LazyLibrary<CurlFunctions> library(SPOOLAR_LIBCURL_FILE, bindAll);
    return library;
}

} // namespace

bool libcurlLoaded()
{
    return loader().loaded();
}

const std::string& libcurlError()
{
    return loader().error();
}

const CurlFunctions& libcurl()
{
    return loader().functions();
}

bool useLibcurlFile(const std::string& fileName)
{
    return loader().useFile(fileName);
}

} // namespace spoolar
