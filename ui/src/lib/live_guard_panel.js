// The Live Guard panel of Scan a File: its toggle, the auto-start checkbox and the folder
// chooser. None of them is guarded by the busy flag.
import { OneFolder, choose_path } from './choosers.js';
import { failure_text } from './logic/failed_call.js';

// The running state shown is the page's view; it changes only when the call succeeds, and a
// failure shows the back end's text under the panel.
export async function toggle_live_guard(page, live_guard) {
  page.live_guard_error = '';
  try {
    if (page.live_guard_running) {
      await live_guard.stopWatch();
      page.live_guard_running = false;
    } else {
      page.live_guard_folder = await live_guard.startWatch(page.live_guard_folder || '');
      page.live_guard_running = true;
      live_guard.clear();
    }
  } catch (error) {
    page.live_guard_error = failure_text(error);
    console.error('Live guard failed:', error);
  }
}

// The checkbox keeps its new value whether or not it was saved; it starts and stops nothing.
export async function toggle_auto_start(page, bridge) {
  page.auto_start_live_guard = !page.auto_start_live_guard;
  try {
    await bridge.invoke('set_auto_start_live_guard', { enabled: page.auto_start_live_guard });
  } catch (error) {
    console.error('Failed to save auto-start preference:', error);
  }
}

// The chosen folder is shown at once and used by the next start.
export async function choose_watch_folder(page, bridge) {
  const folder = await choose_path(bridge, OneFolder, 'Pick folder failed:');
  if (folder !== null) page.live_guard_folder = folder;
}
