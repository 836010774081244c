#include "platform/Spooler.h"

#include "platform/AsciiCase.h"

namespace spoolar {

bool isTextOnlyDriver(std::string_view driver)
{
    // "Generic / Text Only" (and CUPS's name for a raw queue, reported as that), or CUPS's own
    // generic text-only driver, "Generic Text-Only Printer" (drv:///cupsfilters.drv/textonly.ppd).
    const std::string upper = upperAscii(driver);
    if (upper.rfind("GENERIC", 0) != 0)
        return false;
    return upper.find(" / ") != std::string::npos || upper.find("TEXT-ONLY") != std::string::npos;
}

} // namespace spoolar
