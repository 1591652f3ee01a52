// The Settings tab's scheduled auto-scan: while its box is checked, the Downloads quick scan
// runs every 30 minutes. The timer lives in the page state and is never stored, so the box
// starts unchecked at every page load.
import { run_quick_scan } from './folder_scan.js';

export const ScheduledScanPeriodMs = 1_800_000;

// timers: {setInterval, clearInterval}, the window's unless a test hands its own.
export function set_scheduled_scan(page, bridge, checked, timers = globalThis) {
  page.scheduled_scan = checked;
  if (page.scheduled_scan_timer !== null) {
    timers.clearInterval(page.scheduled_scan_timer);
    page.scheduled_scan_timer = null;
  }
  if (checked) {
    page.scheduled_scan_timer = timers.setInterval(
      () => run_scheduled_scan(page, bridge),
      ScheduledScanPeriodMs
    );
  }
}

// A tick that finds a check running skips its turn rather than overlap it.
export function run_scheduled_scan(page, bridge) {
  if (page.busy) {
    console.log('Scheduled scan skipped: a check is running.');
    return Promise.resolve();
  }
  console.log('Running scheduled scan...');
  return run_quick_scan(page, bridge);
}
