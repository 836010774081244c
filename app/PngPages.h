#pragma once
#include "engine/PrnDos.h"

#include <filesystem>

namespace spoolar {

// Writes the pages of a list as page-001.png, page-002.png, ... into a folder (made when
// missing), printing each file's path; 0 when every page was written and there was one, else 1
// with the message on standard error. A page that records exactly what the page before it
// recorded (the blank pages of a run of form feeds, above all) is not rendered and encoded
// again: it gets the same bytes, so a job of 100,000 empty pages costs file writes, not hours.
int writePngPages(const TPageList& pages, const std::filesystem::path& dir, int dpi);

} // namespace spoolar
