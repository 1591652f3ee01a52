// How every check runs: the busy flag around its command, the failed-call result, and the
// history record of a finished check.
import { failed_call_result } from './logic/failed_call.js';
import { has_error } from './logic/result_box.js';

// Sends the record without waiting for it; a failed record is not shown.
export function record_scan(bridge, event) {
  bridge.invoke('log_scan_event', event).catch(() => {});
}

// Runs one guarded check. keep(result) stores the tab's result (null clears it first);
// record(result) gives the history record {eventType, target, riskScore, safe} of a result
// without error. The busy flag is cleared in every outcome.
export async function run_check(page, bridge, { kind, command, args, keep, record }) {
  page.busy = true;
  keep(null);
  try {
    const result = await bridge.invoke(command, args);
    keep(result);
    if (!has_error(result)) record_scan(bridge, record(result));
  } catch (error) {
    keep(failed_call_result(kind, error));
  } finally {
    page.busy = false;
  }
}
