#pragma once

namespace spoolar {

// How a preview of recorded pages ended. Interrupted: the program ended or restarted while
// the preview showed, so the user never answered and the job must be kept for the next run.
enum class PreviewAnswer
{
    Printed,
    NotPrinted,
    Interrupted
};

} // namespace spoolar
