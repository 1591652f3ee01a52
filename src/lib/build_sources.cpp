/*
 * Builds this build's classifier expectation and install sources from its compile-time settings.
 * The same expectation is used by the install sources and by the status, stats and photo commands.
 */
#include "lib/build_sources.h"

#include "config/build_settings.h"
#include "config/identity.h"

namespace commands {

ml::ModelExpectation this_build_model_expectation() {
  return {std::string(build_settings::expected_model_sha256), build_settings::expected_model_size};
}

ml::InstallSources this_build_install_sources() {
  return ml::build_install_sources(
      {build_settings::runtime_download_host, build_settings::expected_runtime_archive_sha256,
       build_settings::model_download_host, identity::user_agent()},
      this_build_model_expectation());
}

}  // namespace commands
