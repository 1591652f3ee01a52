// The scans of whole folders: "⚡ Quick Scan Downloads", which the Settings tab's scheduled
// scan runs too.
import { while_busy } from './checks.js';
import { failed_call_result } from './logic/failed_call.js';

// Risk given to each dangerous file of a folder scan in the history.
export const DangerousFileRisk = 70;

// One record a dangerous file, in order, each awaited before the next; a failed record is not
// shown and does not stop the others.
async function record_dangerous_files(bridge, event_type, dangerous_files) {
  for (const target of dangerous_files ?? []) {
    await bridge
      .invoke('log_scan_event', {
        eventType: event_type,
        target,
        riskScore: DangerousFileRisk,
        safe: false
      })
      .catch(() => {});
  }
}

// The records are sent before the busy flag clears.
export function run_quick_scan(page, bridge) {
  return while_busy(page, async () => {
    page.folder_result = null;
    try {
      page.folder_result = await bridge.invoke('quick_scan_downloads');
    } catch (error) {
      page.folder_result = failed_call_result('downloads', error);
      return;
    }
    await record_dangerous_files(bridge, 'downloads-file', page.folder_result.dangerous_files);
  });
}
