// The scratch desktop the scanning figures run in: a folder under TMPDIR that is the process's
// home, with no Windows Defender to consult, as on an ordinary Linux desktop.
#pragma once

#include <functional>
#include <string>

#include "platform/result.h"

namespace bench {

// Makes the folder, points the process's home and program folders into it, measures `figure`
// there, and removes the folder again.
Result<double> measure_in_scratch_desktop(
    const std::function<Result<double>(const std::string& folder)>& figure);

}  // namespace bench
