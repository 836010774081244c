/*
 * Binds each function of the CupsFunctions table by name from the libcups shared library, through
 * one LazyLibrary shared by the whole process. The four public functions all reach it through
 * loader(), whose first call constructs it with SPOOLAR_LIBCUPS_FILE as the file name and bindAll
 * as the binder.
 */
#include "platform/CupsLibrary.h"

#include "platform/SharedLibrary.h"

namespace spoolar {
namespace {

void bindAll(SharedLibrary& library, CupsFunctions& f)
{
// Passes each field together with its own name as text, so every pointer is looked up under the
// symbol of the same name; a field added to CupsFunctions needs its own line here.
#define SPOOLAR_BIND(name) library.bind(f.name, #name)
    SPOOLAR_BIND(cupsAddOption);
    SPOOLAR_BIND(cupsCancelJob2);
    SPOOLAR_BIND(cupsDoRequest);
    SPOOLAR_BIND(cupsEncodeOptions2);
    SPOOLAR_BIND(cupsEncryption);
    SPOOLAR_BIND(cupsFinishDocument);
    SPOOLAR_BIND(cupsFreeDests);
    SPOOLAR_BIND(cupsFreeJobs);
    SPOOLAR_BIND(cupsFreeOptions);
    SPOOLAR_BIND(cupsGetDefault2);
    SPOOLAR_BIND(cupsGetDests2);
    SPOOLAR_BIND(cupsGetJobs2);
    SPOOLAR_BIND(cupsLastError);
    SPOOLAR_BIND(cupsLastErrorString);
    SPOOLAR_BIND(cupsParseOptions);
    SPOOLAR_BIND(cupsServer);
    SPOOLAR_BIND(cupsSetPasswordCB2);
    SPOOLAR_BIND(cupsSetServer);
    SPOOLAR_BIND(cupsStartDocument);
    SPOOLAR_BIND(cupsUser);
    SPOOLAR_BIND(cupsWriteRequestData);
    SPOOLAR_BIND(httpAssembleURIf);
    SPOOLAR_BIND(httpClose);
    SPOOLAR_BIND(httpConnect2);
    SPOOLAR_BIND(httpSetTimeout);
    SPOOLAR_BIND(ippAddString);
    SPOOLAR_BIND(ippAddStrings);
    SPOOLAR_BIND(ippAttributeString);
    SPOOLAR_BIND(ippDelete);
    SPOOLAR_BIND(ippFindAttribute);
    SPOOLAR_BIND(ippFirstAttribute);
    SPOOLAR_BIND(ippGetBoolean);
    SPOOLAR_BIND(ippGetCollection);
    SPOOLAR_BIND(ippGetCount);
    SPOOLAR_BIND(ippGetInteger);
    SPOOLAR_BIND(ippGetName);
    SPOOLAR_BIND(ippGetResolution);
    SPOOLAR_BIND(ippGetStatusCode);
    SPOOLAR_BIND(ippGetString);
    SPOOLAR_BIND(ippNewRequest);
    SPOOLAR_BIND(ippNextAttribute);
    SPOOLAR_BIND(ippPort);
#undef SPOOLAR_BIND
}

LazyLibrary<CupsFunctions>& loader()
{
    // A function-local static is constructed once, on the first call from any thread, and C++
    // makes that initialisation thread-safe.
    static LazyLibrary<CupsFunctions> library(SPOOLAR_LIBCUPS_FILE, bindAll);
    return library;
}

} // namespace

bool libcupsLoaded()
{
    return loader().loaded();
}

const std::string& libcupsError()
{
    return loader().error();
}

const CupsFunctions& libcups()
{
    return loader().functions();
}

bool useLibcupsFile(const std::string& fileName)
{
    // Works only before the library has been looked for; afterwards it returns false and the file
    // already chosen stays.
    return loader().useFile(fileName);
}

} // namespace spoolar
