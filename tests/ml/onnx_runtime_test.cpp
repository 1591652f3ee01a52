/*
 * Tests ml::open_onnx_runtime on libraries opened by open_for_test, mostly prebuilt ones under
 * QUORVANE_STANDIN_DIR whose names select a version or a behaviour. The tests check which versions
 * are accepted and the exact error texts. They also check that a refused library is unloaded, that
 * loading uses the open file and not its name, how ORT_LOG chooses the environment's log level,
 * and that environment failures release what was created. dlopen with RTLD_NOLOAD probes whether a
 * library is loaded and looks up its helper symbols.
 */
#include "ml/onnx_runtime.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "classifier_install.h"
#include "support/sandbox.h"
#include "support/scratch_home.h"

namespace {

// Builds the path of a prebuilt library from its suffix, for example "1_21_0".
std::string standin(std::string_view name) {
  return std::string(QUORVANE_STANDIN_DIR) + "/libonnxruntime_standin_" + std::string(name) + ".so";
}

// RTLD_NOLOAD returns a handle only if the library is already loaded and never loads it. The
// dlclose drops the reference this probe added.
bool is_loaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

// Returns null when the library is not already loaded, so this never loads anything itself.
template <class Function>
Function standin_function(const std::string& path, const char* name) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  auto function = reinterpret_cast<Function>(dlsym(handle, name));
  dlclose(handle);
  return function;
}

// Versions 1.17 and later within major 1 are accepted. 2.0.0 is refused, as are malformed text, a
// missing API version 17 and a missing entry point.
TEST(OnnxRuntime, AcceptsOnlyMinorVersionsFromSeventeen) {
  struct Case {
    std::string_view standin;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"1_16_3",
       "Failed to load ONNX Runtime: version 1.16.3 is not supported (1.17 or later is needed)"},
      {"1_17_0", ""},
      {"1_21_0", ""},
      {"short_1_17", ""},
      {"2_0_0",
       "Failed to load ONNX Runtime: version 2.0.0 is not supported (1.17 or later is needed)"},
      {"no_minor", "Failed to load ONNX Runtime: malformed version text \"1\""},
      {"letters", "Failed to load ONNX Runtime: malformed version text \"1.x7.0\""},
      {"bad_utf8", "Failed to load ONNX Runtime: the version text is not valid UTF-8"},
      {"no_api_17", "Failed to load ONNX Runtime: version 1.21.0 offers no API version 17"},
      {"no_entry", "Failed to load ONNX Runtime: the library has no OrtGetApiBase"},
  };
  for (const Case& c : cases) {
    const std::string path = standin(c.standin);
    auto runtime = ml::open_onnx_runtime(open_for_test(path));
    if (c.error.empty()) {
      ASSERT_TRUE(runtime.has_value()) << c.standin << ": " << runtime.error();
      EXPECT_NE(runtime->env, nullptr);
      EXPECT_TRUE(is_loaded(path)) << c.standin;
    } else {
      ASSERT_FALSE(runtime.has_value()) << c.standin;
      EXPECT_EQ(runtime.error(), c.error);
      // A refused library must not be left loaded in the process.
      EXPECT_FALSE(is_loaded(path)) << c.standin << " stays loaded after it was refused";
    }
  }
}

// "1.17.0-rc1" passes because the minor number ends at the next dot. "1.17-rc" fails because
// "17-rc" is not all digits. "17" fails for lack of a dot.
TEST(OnnxRuntime, ReadsTheMinorNumberUpToTheNextDot) {
  struct Case {
    std::string_view version;
    bool accepted;
  };
  const Case cases[] = {{"1.17.0", true}, {"1.29.0", true},  {"0.17.1", true}, {"1.17.0-rc1", true},
                        {"1.17", true},   {"1.9.99", false}, {"1.", false},    {"1.17-rc", false},
                        {"", false},      {"17", false},     {"3.0.0", false}, {"1.-17", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ml::check_runtime_version(c.version).has_value(), c.accepted) << c.version;
  }
}

TEST(OnnxRuntime, ReportsTheLoadersReasonForAFileThatIsNoLibrary) {
  ScratchHome home;
  home.write("libonnxruntime.so", "not a shared library");
  auto runtime = ml::open_onnx_runtime(open_for_test(home.path("libonnxruntime.so")));
  ASSERT_FALSE(runtime.has_value());
  // The loader's reason names the file by its path, not by the descriptor it was loaded from.
  EXPECT_TRUE(
      runtime.error().starts_with("Failed to load ONNX Runtime: " + home.path("libonnxruntime.so")))
      << runtime.error();
  // The error must not expose the /proc descriptor path used to load the file.
  EXPECT_EQ(runtime.error().find("/proc/self/fd/"), std::string::npos) << runtime.error();
}

// What loads is the library file that was opened, whatever stands at its name by then.
TEST(OnnxRuntime, LoadsTheOpenLibraryNotWhatItsNameLeadsToLater) {
  ScratchHome home;
  const std::string library = home.path("libonnxruntime.so");
  // After the file is opened, a non-library is renamed over its name, and the load must still
  // succeed from the open file.
  std::filesystem::copy_file(standin("1_21_0"), library);
  ml::OpenMlFile opened = open_for_test(library);
  home.write("libonnxruntime.so.new", "not a shared library");
  std::filesystem::rename(library + ".new", library);
  auto runtime = ml::open_onnx_runtime(opened);
  ASSERT_TRUE(runtime.has_value()) << runtime.error();
  EXPECT_NE(runtime->env, nullptr);
}

// A descriptor's number, and with it its /proc name, comes back once the descriptor is closed:
// the loader must not take the next library for the one loaded under that name before.
TEST(OnnxRuntime, TellsApartLibrariesOpenedOneAfterAnotherUnderOneDescriptorNumber) {
  int first_descriptor = -1;
  {
    ml::OpenMlFile accepted = open_for_test(standin("1_21_0"));
    first_descriptor = accepted.file.descriptor();
    ASSERT_TRUE(ml::open_onnx_runtime(accepted).has_value());
  }
  ml::OpenMlFile refused = open_for_test(standin("2_0_0"));
  // Without reuse of the descriptor number this test would prove nothing, hence the assertion.
  ASSERT_EQ(refused.file.descriptor(), first_descriptor);
  EXPECT_EQ(ml::open_onnx_runtime(refused),
            Failure("Failed to load ONNX Runtime: version 2.0.0 is not supported (1.17 or later "
                    "is needed)"));
}

TEST(OnnxRuntime, NeedsProcToLoadTheOpenLibrary) {
  ScratchHome home;
  const std::string library = home.path("libonnxruntime.so");
  std::filesystem::copy_file(standin("1_17_0"), library);
  ml::OpenMlFile opened = open_for_test(library);
  // The lambda runs without /proc mounted, and exit code 0 means it got exactly the expected
  // error.
  const int exit_code = run_without_proc(false, [&] {
    auto runtime = ml::open_onnx_runtime(opened);
    return !runtime && runtime.error() ==
                           "Failed to load ONNX Runtime: The open file cannot be reached through "
                           "/proc: /proc is not mounted"
               ? 0
               : 1;
  });
  if (exit_code == SandboxRefused) GTEST_SKIP() << "the system refused the sandbox";
  EXPECT_EQ(exit_code, 0);
}

// Only the exact lower-case names verbose, info, warning and fatal map to 0, 1, 2 and 4. Anything
// else, including "INFO", "warn", a leading space and the empty string, gives 3, the same as
// unset.
TEST(OnnxRuntime, CreatesTheDefaultEnvironmentAtTheLevelOrtLogNames) {
  struct Case {
    const char* ort_log;  // null: unset
    int level;
  };
  const Case cases[] = {{nullptr, 3}, {"verbose", 0}, {"info", 1}, {"warning", 2}, {"fatal", 4},
                        {"error", 3}, {"INFO", 3},    {"warn", 3}, {" info", 3},   {"", 3}};
  const std::string path = standin("1_21_0");
  for (const Case& c : cases) {
    if (c.ort_log == nullptr) {
      ::unsetenv("ORT_LOG");
    } else {
      ::setenv("ORT_LOG", c.ort_log, 1);
    }
    ASSERT_TRUE(ml::open_onnx_runtime(open_for_test(path)).has_value());
    // The library records the level and name of the last environment it created, and these helpers
    // read them back.
    auto last_level = standin_function<int (*)()>(path, "standin_last_level");
    auto last_name = standin_function<const char* (*)()>(path, "standin_last_name");
    ASSERT_NE(last_level, nullptr);
    EXPECT_EQ(last_level(), c.level) << (c.ort_log ? c.ort_log : "(unset)");
    EXPECT_STREQ(last_name(), "default");
  }
  ::unsetenv("ORT_LOG");
}

// The env_fails library refuses to create the environment. The telemetry_fails library creates it
// and then fails the telemetry call, which must release it exactly once.
TEST(OnnxRuntime, EnvironmentFailuresCarryTheRuntimesMessage) {
  auto refused = ml::open_onnx_runtime(open_for_test(standin("env_fails")));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Failed to create ORT environment: stand-in refuses");

  const std::string telemetry = standin("telemetry_fails");
  auto no_telemetry = ml::open_onnx_runtime(open_for_test(telemetry));
  ASSERT_FALSE(no_telemetry.has_value());
  EXPECT_EQ(no_telemetry.error(), "Failed to create ORT environment: stand-in refuses");
  auto released = standin_function<int (*)()>(telemetry, "standin_released_environments");
  ASSERT_NE(released, nullptr);
  EXPECT_EQ(released(), 1) << "the environment made before the telemetry call is released";
}

// The real library must give both an API table and an environment.
TEST(OnnxRuntime, OpensTheRealLibrary) {
  auto runtime = ml::open_onnx_runtime(open_for_test(QUORVANE_ONNXRUNTIME_LIBRARY));
  ASSERT_TRUE(runtime.has_value()) << runtime.error();
  EXPECT_NE(runtime->api, nullptr);
  EXPECT_NE(runtime->env, nullptr);
}

}  // namespace
