// What the page does when it starts and when it ends, and its answer to files dragged onto
// the window.
import { scan_chosen_file } from './file_scan.js';
import { load_history } from './history.js';
import { is_mobile_agent } from './logic/device.js';
import { check_for_update } from './logic/update_check.js';
import {
  RUNNING_VERSION,
  product_home_page,
  update_hosts,
  update_manifest_url
} from './page_constants.js';

// A drop scans the first path as a chosen file would be; further paths are ignored and the
// active tab stays as it is.
export function apply_drag_event(page, bridge, { kind, paths }) {
  if (kind === 'over') {
    page.drop_overlay_visible = true;
    return;
  }
  page.drop_overlay_visible = false;
  if (kind === 'drop' && paths.length > 0) scan_chosen_file(page, bridge, paths[0]);
}

// Once per page load, with no retry; every failure is silent.
export async function show_update_offer(page, fetch, now = Date.now) {
  const offer = await check_for_update({
    fetch,
    now,
    update_manifest_url,
    running_version: RUNNING_VERSION,
    update_hosts,
    product_home_page
  });
  if (offer === null) return;
  page.update_available = true;
  page.offered_version = offer.offered_version;
  page.upgrade_url = offer.upgrade_url;
}

export async function load_model_status(page, bridge) {
  try {
    page.model_status = await bridge.invoke('deepfake_model_status');
  } catch (error) {
    console.error('ML status failed:', error);
  }
}

// The steps run when the page is created: the drag subscriptions (not on a mobile device),
// then the history, the update check and the classifier status, none waiting for another.
// device: {user_agent, max_touch_points, fine_pointer}. Resolves to a function that ends the
// drag subscriptions once they are made.
export function start_page(page, { bridge, fetch, device }) {
  const dragging = is_mobile_agent(device)
    ? Promise.resolve(() => {})
    : bridge.on_drag_drop((event) => apply_drag_event(page, bridge, event)).catch(() => () => {});
  load_history(page, bridge);
  show_update_offer(page, fetch);
  load_model_status(page, bridge);
  return dragging;
}

// Once the page is mounted: the auto-start preference, and a watch kept from an earlier page
// load, looked for when the preference is on or when the page is `reloaded` after its process
// ended (a watch that ran then runs still, whatever the preference). The page never starts a
// watch by itself; failures are ignored without a message.
export async function restore_live_guard(page, live_guard, bridge, { reloaded = false } = {}) {
  try {
    page.auto_start_live_guard = (await bridge.invoke('get_auto_start_live_guard')) === true;
    if (!page.auto_start_live_guard && !reloaded) return;
    const folder = await live_guard.restore();
    if (!folder) return;
    page.live_guard_folder = folder;
    page.live_guard_running = true;
  } catch {
    // The panel then shows Live Guard as stopped.
  }
}
