/*
 * Resolves a path with realpath after os_path converts it, whose failure is passed on as is. The
 * buffer realpath allocates is released through std::free.
 */
#include "platform/canonical_path.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/files.h"

namespace platform {

Result<std::string> canonical_path(std::string_view path) {
  auto name = os_path(path);
  if (!name) return Failure(name.error());
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name->c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return Failure(os_error_text(errno));
  return std::string(resolved.get());
}

}  // namespace platform
