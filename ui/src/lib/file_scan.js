// Scanning one file chosen in Scan a File or dropped onto the window.
import { run_check } from './checks.js';
import { AnyFile, choose_path } from './choosers.js';

export function scan_chosen_file(page, bridge, path) {
  page.file_path = path;
  return run_check(page, bridge, {
    kind: 'file',
    command: 'scan_file',
    args: { path },
    keep: (result) => (page.file_result = result),
    record: (result) => ({
      eventType: 'file',
      target: path,
      riskScore: result.risk_score,
      safe: result.safe
    })
  });
}

// A cancelled chooser changes nothing.
export async function choose_and_scan_file(page, bridge) {
  const path = await choose_path(bridge, AnyFile, 'Error selecting file:');
  if (path !== null) await scan_chosen_file(page, bridge, path);
}
