// Loading the scan history: at start-up and from the Settings tab.
import { newest_entry } from './logic/history_display.js';

// `last_scan` changes only here. A rejected load empties the list and keeps `last_scan`.
export async function load_history(page, bridge) {
  try {
    const history_list = await bridge.invoke('get_scan_history');
    page.history_list = history_list;
    if (history_list.length > 0) page.last_scan = newest_entry(history_list);
  } catch {
    page.history_list = [];
  }
}
