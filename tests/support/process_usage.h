// What the test's own process has read and computed so far, for tests that tell whether work
// goes on behind their backs.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

// The bytes the process's reads have returned so far, from the page cache or from the disk.
inline std::uint64_t bytes_read_by_process() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  throw std::runtime_error("/proc/self/io tells no rchar");
}

// The processor time all of the process's threads have used so far.
inline std::chrono::nanoseconds process_cpu_time() {
  timespec used{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// Waits until the process's reads have returned `bytes` more than `before`; false when they
// have not within 20 seconds.
inline bool wait_until_read(std::uint64_t before, std::uint64_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (bytes_read_by_process() - before < bytes) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
