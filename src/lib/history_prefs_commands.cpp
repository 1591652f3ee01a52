/*
 * Answers the preference, history and statistics commands. The config folder comes from the
 * application's resolver, or is a failure when none is installed. log_scan_event checks its four
 * arguments in order and rejects at the first bad one.
 */
#include "config/identity.h"
#include "history/history_store.h"
#include "history/scan_stats.h"
#include "history/user_prefs.h"
#include "lib/build_sources.h"
#include "lib/commands.h"
#include "ml/model_status.h"

namespace commands {
namespace {

Result<std::string> app_config_folder(const InvokeRequest& request) {
  if (!request.app.app_config_folder) return Failure("no application config folder resolver");
  return request.app.app_config_folder();
}

}  // namespace

void get_auto_start_live_guard(InvokeRequest& request) {
  // The prefs outcome is tested as a bool and replied as the bare JSON literal true or false.
  reply_json(request, history::load_prefs(app_config_folder(request)) ? "true" : "false");
}

void set_auto_start_live_guard(InvokeRequest& request) {
  // The folder is resolved before the flag is read, and it is passed on as a Result even when it
  // is a failure.
  auto config_folder = app_config_folder(request);
  auto enabled = flag_argument(request, "enabled");
  if (!enabled) return reply_rejection(request, enabled.error());
  reply_text_or_failure(request, history::set_auto_start_live_guard(config_folder, *enabled));
}

void get_scan_history(InvokeRequest& request) {
  JsonWriter writer;
  // The history goes through value, so its object keys come out in ascending byte order.
  writer.value(history::checked_history());
  reply_json(request, writer.take());
}

void log_scan_event(InvokeRequest& request) {
  auto event_type = text_argument(request, "eventType");
  if (!event_type) return reply_rejection(request, event_type.error());
  auto target = text_argument(request, "target");
  if (!target) return reply_rejection(request, target.error());
  auto risk_score = count_argument(request, "riskScore");
  if (!risk_score) return reply_rejection(request, risk_score.error());
  auto safe = flag_argument(request, "safe");
  if (!safe) return reply_rejection(request, safe.error());
  // A history that could not be written is said so, not answered as if it were kept.
  if (auto appended = history::append_history_entry(*event_type, *target, *risk_score, *safe);
      !appended) {
    return reply_rejection(request, appended.error());
  }
  // Success carries no data: only an empty reply.
  reply_nothing(request);
}

void get_stats(InvokeRequest& request) {
  // Stats are told whether the model is installed and verified against this build's expectation,
  // along with the version.
  reply_record(request,
               history::get_stats(ml::model_installed_and_verified(this_build_model_expectation()),
                                  identity::version));
}

}  // namespace commands
