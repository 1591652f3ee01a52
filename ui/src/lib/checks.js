// How every check runs: the busy flag around its command, the failed-call result, and the
// history record of a finished check.
import { failed_call_result } from './logic/failed_call.js';
import { has_error } from './logic/result_box.js';

// The busy flag is set for the whole of `work` and cleared in every outcome. It guards the
// file, photo, link, message, conversation and password checks and the folder and Downloads
// scans; nothing else sets it.
export async function while_busy(page, work) {
  page.busy = true;
  try {
    return await work();
  } finally {
    page.busy = false;
  }
}

// Sends the record; a failed record is not shown. The promise settles once the record has
// been answered, for a caller that waits for it.
export function record_scan(bridge, event) {
  return bridge.invoke('log_scan_event', event).catch(() => {});
}

// Runs one guarded check. keep(result) stores the tab's result (null clears it first);
// record(result) gives the history record {eventType, target, riskScore, safe} of a result
// without error, read when the reply has arrived.
export function run_check(page, bridge, { kind, command, args, keep, record }) {
  return while_busy(page, async () => {
    keep(null);
    try {
      const result = await bridge.invoke(command, args);
      keep(result);
      if (!has_error(result)) record_scan(bridge, record(result));
    } catch (error) {
      keep(failed_call_result(kind, error));
    }
  });
}
