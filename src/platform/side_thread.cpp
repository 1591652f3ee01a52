/*
 * Runs a function on a pthread barred from the processor the constructor runs on, when another is
 * allowed. Any exception is kept in the heap State for join to rethrow, and the destructor joins
 * if join was not called.
 */
#include "platform/side_thread.h"

#include <sched.h>

#include <system_error>

namespace platform {

SideThread::SideThread(std::function<void()> work)
    : state_(std::make_unique<State>(State{std::move(work), nullptr})) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  cpu_set_t allowed;
  const int current = sched_getcpu();
  // The mask is narrowed only when it holds the current processor and another. With allowed {0,1}
  // and current 1 it becomes {0}, so it is never left empty.
  if (current >= 0 && sched_getaffinity(0, sizeof allowed, &allowed) == 0 &&
      CPU_COUNT(&allowed) > 1 && CPU_ISSET(current, &allowed)) {
    CPU_CLR(current, &allowed);
    pthread_attr_setaffinity_np(&attributes, sizeof allowed, &allowed);
  }
  const int error = pthread_create(&thread_, &attributes, &SideThread::run, state_.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "cannot start a thread");
}

SideThread::~SideThread() {
  if (!joined_) pthread_join(thread_, nullptr);
}

void SideThread::join() {
  pthread_join(thread_, nullptr);
  joined_ = true;
  // joined_ is set before the rethrow, so the destructor never joins twice.
  if (state_->failure) std::rethrow_exception(state_->failure);
}

void* SideThread::run(void* state) {
  auto* side = static_cast<State*>(state);
  try {
    side->work();
  } catch (...) {
    // No exception may leave a pthread start routine, so it is kept for join.
    side->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace platform
