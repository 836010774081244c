#pragma once
#include <cups/cups.h>

#include <string>

namespace spoolar {

// The functions of libcups the program calls, looked up in the library the first time printing
// needs it: the command-line paths that never print (conversions, --help) start without
// libcups and the many libraries it brings (GnuTLS, Kerberos, Avahi). The header gives the
// types and constants; every call goes through this table, e.g. libcups().ippDelete(request).
struct CupsFunctions
{
    decltype(&::cupsAddOption) cupsAddOption;
    decltype(&::cupsCancelJob2) cupsCancelJob2;
    decltype(&::cupsDoRequest) cupsDoRequest;
    decltype(&::cupsEncodeOptions2) cupsEncodeOptions2;
    decltype(&::cupsEncryption) cupsEncryption;
    decltype(&::cupsFinishDocument) cupsFinishDocument;
    decltype(&::cupsFreeDests) cupsFreeDests;
    decltype(&::cupsFreeJobs) cupsFreeJobs;
    decltype(&::cupsFreeOptions) cupsFreeOptions;
    decltype(&::cupsGetDefault2) cupsGetDefault2;
    decltype(&::cupsGetDests2) cupsGetDests2;
    decltype(&::cupsGetJobs2) cupsGetJobs2;
    decltype(&::cupsLastError) cupsLastError;
    decltype(&::cupsLastErrorString) cupsLastErrorString;
    decltype(&::cupsParseOptions) cupsParseOptions;
    decltype(&::cupsServer) cupsServer;
    decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2;
    decltype(&::cupsSetServer) cupsSetServer;
    decltype(&::cupsStartDocument) cupsStartDocument;
    decltype(&::cupsUser) cupsUser;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData;
    decltype(&::httpAssembleURIf) httpAssembleURIf;
    decltype(&::httpClose) httpClose;
    decltype(&::httpConnect2) httpConnect2;
    decltype(&::httpSetTimeout) httpSetTimeout;
    decltype(&::ippAddString) ippAddString;
    decltype(&::ippAddStrings) ippAddStrings;
    decltype(&::ippAttributeString) ippAttributeString;
    decltype(&::ippDelete) ippDelete;
    decltype(&::ippFindAttribute) ippFindAttribute;
    decltype(&::ippFirstAttribute) ippFirstAttribute;
    decltype(&::ippGetBoolean) ippGetBoolean;
    decltype(&::ippGetCollection) ippGetCollection;
    decltype(&::ippGetCount) ippGetCount;
    decltype(&::ippGetInteger) ippGetInteger;
    decltype(&::ippGetName) ippGetName;
    decltype(&::ippGetResolution) ippGetResolution;
    decltype(&::ippGetStatusCode) ippGetStatusCode;
    decltype(&::ippGetString) ippGetString;
    decltype(&::ippNewRequest) ippNewRequest;
    decltype(&::ippNextAttribute) ippNextAttribute;
    decltype(&::ippPort) ippPort;
};

// Loads libcups on the first call (once per process, safe from any thread) and says whether
// every function of the table was found.
bool libcupsLoaded();
// Why libcups could not be loaded (Italian, naming the library); empty when it was.
const std::string& libcupsError();
// The table. Only after libcupsLoaded() returned true: a call without that check is a fault of
// the program and ends it with a message.
const CupsFunctions& libcups();

// The library file to load instead of the system's libcups, before the first call of
// libcupsLoaded(): tests give a missing one to see the program on a machine without libcups.
// False when the library was already looked for.
bool useLibcupsFile(const std::string& fileName);

} // namespace spoolar
