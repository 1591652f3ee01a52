// The folder scan and the Downloads scan of Scan a File, which share one folder result.
import { record_scan, while_busy } from './checks.js';
import { OneFolder, choose_path } from './choosers.js';
import { failed_call_result } from './logic/failed_call.js';

// Every dangerous file is recorded in order, each record answered before the next is sent; a
// failed record is not shown and does not stop the others.
async function record_dangerous_files(bridge, result, eventType) {
  for (const target of result?.dangerous_files ?? []) {
    await record_scan(bridge, { eventType, target, riskScore: 70, safe: false });
  }
}

// kind 'folder' (a rejection only writes to the console) or 'downloads' (it shows the local
// error). The busy flag stays set until the last record has been answered.
function scan_into_folder_result(page, bridge, { kind, command, args, eventType }) {
  return while_busy(page, async () => {
    page.folder_result = null;
    let result;
    try {
      result = await bridge.invoke(command, args);
    } catch (error) {
      page.folder_result = failed_call_result(kind, error);
      return;
    }
    page.folder_result = result;
    await record_dangerous_files(bridge, result, eventType);
  });
}

export async function scan_whole_folder(page, bridge) {
  const folder = await choose_path(bridge, OneFolder, 'Error selecting folder:');
  if (folder === null) return;
  await scan_into_folder_result(page, bridge, {
    kind: 'folder',
    command: 'scan_folder',
    args: { path: folder },
    eventType: 'folder-file'
  });
}

export function run_quick_scan(page, bridge) {
  return scan_into_folder_result(page, bridge, {
    kind: 'downloads',
    command: 'quick_scan_downloads',
    args: {},
    eventType: 'downloads-file'
  });
}
