#pragma once
#include <hpdf.h>

#include <string_view>

namespace spoolar {

// Paints beneath everything already on a page: the operators go into a content stream of their
// own placed in front of the page's contents, so a fill known only at the end of the page (a
// filled frame) lies under the text drawn before it. The operators work in the page's default
// user space (points, origin bottom left) and are wrapped in q/Q and marked as an artifact.
class PdfPageBackground
{
public:
    static bool prepend(HPDF_Doc doc, HPDF_Page page, std::string_view operators);
};

} // namespace spoolar
