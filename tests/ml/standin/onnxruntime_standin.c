/* A stand-in for the ONNX Runtime library: it reports the version text it was built with and
   hands out a table holding only the environment calls, so that the loader's version test,
   the environment's name and level, and the release of a half-made environment can be
   observed. STANDIN_FAILING_CALL: 0 none, 1 CreateEnv fails, 2 EnableTelemetryEvents fails,
   3 no table for the requested API version, 4 the version text ends in a byte
   that is not UTF-8. STANDIN_NO_ENTRY leaves OrtGetApiBase out. */
#include <onnxruntime_c_api.h>
#include <string.h>

struct OrtStatus {
  OrtErrorCode code;
  const char* message;
};

static struct OrtStatus failure = {ORT_FAIL, "stand-in refuses"};
static int environment_marker;
static int last_level = -1;
static char last_name[64];
static int released_environments;

__attribute__((visibility("default"))) int standin_last_level(void) { return last_level; }
__attribute__((visibility("default"))) const char* standin_last_name(void) { return last_name; }
__attribute__((visibility("default"))) int standin_released_environments(void) {
  return released_environments;
}

static OrtStatus* ORT_API_CALL create_env(OrtLoggingLevel level, const char* name, OrtEnv** out) {
  last_level = (int)level;
  strncpy(last_name, name, sizeof last_name - 1);
  if (STANDIN_FAILING_CALL == 1) return &failure;
  *out = (OrtEnv*)&environment_marker;
  return NULL;
}

static OrtStatus* ORT_API_CALL enable_telemetry(const OrtEnv* env) {
  (void)env;
  return STANDIN_FAILING_CALL == 2 ? &failure : NULL;
}

static void ORT_API_CALL release_env(OrtEnv* env) {
  if (env == (OrtEnv*)&environment_marker) ++released_environments;
}

static const char* ORT_API_CALL error_message(const OrtStatus* status) { return status->message; }
static OrtErrorCode ORT_API_CALL error_code(const OrtStatus* status) { return status->code; }
static void ORT_API_CALL release_status(OrtStatus* status) { (void)status; }

static OrtApi table;

static const OrtApi* ORT_API_CALL get_api(uint32_t version) {
  if (STANDIN_FAILING_CALL == 3 || version > ORT_API_VERSION) return NULL;
  table.CreateEnv = create_env;
  table.EnableTelemetryEvents = enable_telemetry;
  table.ReleaseEnv = release_env;
  table.GetErrorMessage = error_message;
  table.GetErrorCode = error_code;
  table.ReleaseStatus = release_status;
  return &table;
}

static const char* ORT_API_CALL version_string(void) {
  return STANDIN_FAILING_CALL == 4 ? STANDIN_VERSION "\xff" : STANDIN_VERSION;
}

static const OrtApiBase base = {get_api, version_string};

#ifndef STANDIN_NO_ENTRY
__attribute__((visibility("default"))) const OrtApiBase* ORT_API_CALL OrtGetApiBase(void) {
  return &base;
}
#else
__attribute__((visibility("default"))) const OrtApiBase* ORT_API_CALL standin_api_base(void) {
  return &base;
}
#endif
