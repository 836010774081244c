#pragma once
#include <curl/curl.h>

#include <string>

namespace spoolar {

// The functions of libcurl the program calls, looked up in the library the first time the
// remote spool needs it: every other path starts without libcurl and the libraries it brings
// (OpenSSL, SSH, LDAP, HTTP/2). The header gives the types and constants; every call goes
// through this table, e.g. libcurl().easy_init(). The members drop the "curl_" prefix: the header
// makes some of those names macros.
struct CurlFunctions
{
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_escape) easy_escape;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_free) free;
    decltype(&::curl_global_cleanup) global_cleanup;
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// Loads libcurl on the first call (once per process, safe from any thread) and says whether
// every function of the table was found.
bool libcurlLoaded();
// Why libcurl could not be loaded (Italian, naming the library); empty when it was.
const std::string& libcurlError();
// The table. Only after libcurlLoaded() returned true: a call without that check is a fault of
// the program and ends it with a message.
const CurlFunctions& libcurl();

// The library file to load instead of the system's libcurl, before the first call of
// libcurlLoaded(): tests give a missing one to see the program on a machine without libcurl.
// False when the library was already looked for.
bool useLibcurlFile(const std::string& fileName);

} // namespace spoolar
