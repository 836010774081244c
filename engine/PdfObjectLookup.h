#pragma once
#include <hpdf_objects.h>

namespace spoolar {

// Reading libharu's object tree where its public interface has no accessor: the engine's page
// post-processing finds a page's content streams this way.

// An object of a container; the object itself when the container holds it through a proxy.
void* pdfObjectBehindProxy(void* value);

// The value of a dictionary entry of any type, or null.
void* pdfDictEntry(HPDF_Dict dict, const char* key);

} // namespace spoolar
