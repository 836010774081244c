/*
 * Reads libharu's internal object structures directly: a proxy is unwrapped to the object it
 * points to, and a dictionary entry is found by scanning its element list.
 */
#include "engine/PdfObjectLookup.h"

#include <hpdf_list.h>

#include <cstring>

namespace spoolar {

void* pdfObjectBehindProxy(void* value)
{
    auto* header = static_cast<HPDF_Obj_Header*>(value);
    if (header && header->obj_class == HPDF_OCLASS_PROXY)
        return static_cast<HPDF_Proxy>(value)->obj;
    return value;
}

void* pdfDictEntry(HPDF_Dict dict, const char* key)
{
    // Linear scan in insertion order; the first element whose key matches wins.
    for (HPDF_UINT i = 0; i < dict->list->count; ++i) {
        auto* element = static_cast<HPDF_DictElement>(HPDF_List_ItemAt(dict->list, i));
        if (std::strcmp(element->key, key) == 0)
            return pdfObjectBehindProxy(element->value);
    }
    return nullptr;
}

} // namespace spoolar
