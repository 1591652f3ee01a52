/*
 * Keeps the times of recent reloads, dropping those at least Span old before counting them.
 */
#include "shell/page_reloads.h"

namespace shell {

bool PageReloads::allow(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= Span) recent_.pop_front();
  if (recent_.size() >= MaxReloads) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace shell
