// What this build was configured to trust and fetch, from its build-time settings: the
// classifier's digest and size, and where the two downloads come from.
#pragma once

#include "ml/model_installation.h"
#include "ml/model_status.h"

namespace commands {

ml::ModelExpectation this_build_model_expectation();
ml::InstallSources this_build_install_sources();

}  // namespace commands
