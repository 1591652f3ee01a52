import { describe, expect, test, vi } from 'vitest';
import { LiveGuard } from './live_guard.svelte.js';
import { PageState } from './page_state.svelte.js';
import { apply_drag_event, restore_live_guard, show_update_offer, start_page } from './start_up.js';
import { Never, fake_bridge, rejects, settle } from './testing/fake_bridge.js';

const Desktop = { user_agent: 'Mozilla/5.0 (X11; Linux x86_64)', max_touch_points: 0, fine_pointer: true };
const Phone = { user_agent: 'Mozilla/5.0 (Linux; Android 14) Mobile', max_touch_points: 5, fine_pointer: false };
const History = [
  { timestamp: 1, type: 'file', target: '/a', risk_score: 10 },
  { timestamp: 2, type: 'url', target: 'http://b', risk_score: 40 },
  { timestamp: 3, type: 'message', target: 'c', risk_score: 80 }
];
const unreachable = async () => {
  throw new TypeError('Load failed');
};

describe('start_page', () => {
  test('subscribes to the four drag kinds one after another, then starts the other steps', async () => {
    const bridge = fake_bridge({ get_scan_history: [], deepfake_model_status: { ready: false } });
    await start_page(new PageState(), { bridge, fetch: unreachable, device: Desktop });
    expect(bridge.calls.filter((call) => call.command === 'listen').map((call) => call.args.event))
      .toEqual(['quorvane://drag-enter', 'quorvane://drag-over', 'quorvane://drag-drop',
        'quorvane://drag-leave']);
  });

  test('makes no drag subscription on a mobile device', async () => {
    const bridge = fake_bridge({ get_scan_history: [], deepfake_model_status: {} });
    await start_page(new PageState(), { bridge, fetch: unreachable, device: Phone });
    await settle();
    expect(bridge.commands()).not.toContain('listen');
    expect(bridge.commands()).toEqual(['get_scan_history', 'deepfake_model_status']);
  });

  test('starts the history, the update check and the classifier status without waiting', async () => {
    const bridge = fake_bridge({ get_scan_history: Never, deepfake_model_status: Never });
    const fetch = vi.fn(() => new Promise(() => {}));
    start_page(new PageState(), { bridge, fetch, device: Phone });
    expect(bridge.commands()).toEqual(['get_scan_history', 'deepfake_model_status']);
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  test('keeps the history and its newest entry as the last scan, and the classifier status', async () => {
    const status = { ready: false, model_installed: false };
    const bridge = fake_bridge({ get_scan_history: History, deepfake_model_status: status });
    const page = new PageState();
    start_page(page, { bridge, fetch: unreachable, device: Phone });
    await settle();
    expect(page.history_list).toEqual(History);
    expect(page.last_scan).toEqual(History[2]);
    expect(page.model_status).toEqual(status);
    expect(page.update_available).toBe(false);
  });

  test('a rejected history leaves the list empty and the last scan unchanged', async () => {
    const bridge = fake_bridge({ get_scan_history: rejects('broken'), deepfake_model_status: {} });
    const page = new PageState();
    page.history_list = History;
    page.last_scan = History[0];
    start_page(page, { bridge, fetch: unreachable, device: Phone });
    await settle();
    expect(page.history_list).toEqual([]);
    expect(page.last_scan).toEqual(History[0]);
  });

  test('a rejected classifier status only writes a console line', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = fake_bridge({ get_scan_history: [], deepfake_model_status: rejects('no ml') });
    const page = new PageState();
    start_page(page, { bridge, fetch: unreachable, device: Phone });
    await settle();
    expect(page.model_status).toBeNull();
    expect(error).toHaveBeenCalledWith('ML status failed:', 'no ml');
    error.mockRestore();
  });
});

describe('show_update_offer', () => {
  const answering = (manifest) => async () => ({ ok: true, json: async () => manifest });

  test('a newer version shows the banner with the home page as its address', async () => {
    const page = new PageState();
    await show_update_offer(page, answering({ version: '0.10.0' }), () => 5);
    expect([page.update_available, page.offered_version, page.upgrade_url])
      .toEqual([true, '0.10.0', 'https://updates.example.com']);
  });

  test.each([[{ version: '0.9.0' }], [{ version: '0.8.9' }]])('%o shows no banner', async (manifest) => {
    const page = new PageState();
    await show_update_offer(page, answering(manifest), () => 5);
    expect([page.update_available, page.offered_version, page.upgrade_url]).toEqual([false, '', '']);
  });
});

describe('a file dragged onto the window', () => {
  const Clean = { safe: true, risk_score: 5, findings: [], file_hash: 'ab', error: null };

  test('over shows the overlay, enter and leave hide it', () => {
    const page = new PageState();
    const bridge = fake_bridge();
    apply_drag_event(page, bridge, { kind: 'over', paths: [] });
    expect(page.drop_overlay_visible).toBe(true);
    apply_drag_event(page, bridge, { kind: 'leave', paths: [] });
    expect(page.drop_overlay_visible).toBe(false);
    apply_drag_event(page, bridge, { kind: 'over', paths: [] });
    apply_drag_event(page, bridge, { kind: 'enter', paths: ['/x'] });
    expect(page.drop_overlay_visible).toBe(false);
    expect(bridge.calls).toEqual([]);
  });

  test('a drop of three files scans the first as a chosen file and keeps the active tab', async () => {
    const page = new PageState();
    page.active_tab = 'url';
    page.drop_overlay_visible = true;
    const bridge = fake_bridge({ scan_file: Clean, log_scan_event: null });
    apply_drag_event(page, bridge, { kind: 'drop', paths: ['/one', '/two', '/three'] });
    expect(page.drop_overlay_visible).toBe(false);
    expect(page.busy).toBe(true);
    expect(page.file_path).toBe('/one');
    await settle();
    expect(page.busy).toBe(false);
    expect(page.file_result).toEqual(Clean);
    expect(page.active_tab).toBe('url');
    expect(bridge.calls).toEqual([
      { command: 'scan_file', args: { path: '/one' } },
      { command: 'log_scan_event', args: { eventType: 'file', target: '/one', riskScore: 5, safe: true } }
    ]);
  });

  test('a drop without paths scans nothing', () => {
    const page = new PageState();
    const bridge = fake_bridge();
    apply_drag_event(page, bridge, { kind: 'drop', paths: [] });
    expect(bridge.calls).toEqual([]);
    expect(page.file_path).toBeNull();
  });
});

describe('restore_live_guard', () => {
  test.each([[[]], [[{ reloaded: false }]]])('with the preference off it asks for no watch (%o)', async (options) => {
    const bridge = fake_bridge({ get_auto_start_live_guard: false });
    const page = new PageState();
    await restore_live_guard(page, new LiveGuard(bridge), bridge, ...options);
    expect(bridge.commands()).toEqual(['get_auto_start_live_guard']);
    expect([page.auto_start_live_guard, page.live_guard_running]).toEqual([false, false]);
  });

  test('with the preference on and no watch running it shows Live Guard stopped', async () => {
    const bridge = fake_bridge({ get_auto_start_live_guard: true, folder_watch_status: null });
    const page = new PageState();
    await restore_live_guard(page, new LiveGuard(bridge), bridge);
    expect(bridge.commands()).toEqual(['get_auto_start_live_guard', 'folder_watch_status']);
    expect([page.auto_start_live_guard, page.live_guard_running, page.live_guard_folder])
      .toEqual([true, false, '']);
  });

  test('a watch kept from an earlier load shows as running and its events are received', async () => {
    const bridge = fake_bridge({ get_auto_start_live_guard: true, folder_watch_status: '/home/me/Downloads' });
    const page = new PageState();
    const live_guard = new LiveGuard(bridge);
    await restore_live_guard(page, live_guard, bridge);
    expect(bridge.commands()).toEqual(['get_auto_start_live_guard', 'folder_watch_status', 'listen', 'listen']);
    expect([page.live_guard_running, page.live_guard_folder]).toEqual([true, '/home/me/Downloads']);
    bridge.emit('new-file-detected', { path: '/home/me/Downloads/a.zip' });
    expect(live_guard.log.map((entry) => entry.status)).toEqual(['scanning']);
    expect(bridge.commands()).not.toContain('start_folder_watch');
  });

  // The page's process ended and the window loaded it again: the watch that ran then runs still.
  test.each([[false], [true]])('reloaded with the preference %s, a running watch shows as running and its events are received', async (preference) => {
    const bridge = fake_bridge({ get_auto_start_live_guard: preference, folder_watch_status: '/home/me/Watched' });
    const page = new PageState();
    const live_guard = new LiveGuard(bridge);
    await restore_live_guard(page, live_guard, bridge, { reloaded: true });
    expect(bridge.commands()).toEqual(['get_auto_start_live_guard', 'folder_watch_status', 'listen', 'listen']);
    expect([page.auto_start_live_guard, page.live_guard_running, page.live_guard_folder])
      .toEqual([preference, true, '/home/me/Watched']);
    bridge.emit('new-file-detected', { path: '/home/me/Watched/a.zip' });
    expect(live_guard.log.map((entry) => entry.path)).toEqual(['/home/me/Watched/a.zip']);
    expect(bridge.commands()).not.toContain('start_folder_watch');
  });

  test('reloaded with the preference off and no watch running, it shows Live Guard stopped', async () => {
    const bridge = fake_bridge({ get_auto_start_live_guard: false, folder_watch_status: null });
    const page = new PageState();
    await restore_live_guard(page, new LiveGuard(bridge), bridge, { reloaded: true });
    expect(bridge.commands()).toEqual(['get_auto_start_live_guard', 'folder_watch_status']);
    expect([page.auto_start_live_guard, page.live_guard_running, page.live_guard_folder])
      .toEqual([false, false, '']);
  });

  test.each([
    ['the preference', { get_auto_start_live_guard: rejects('x') }],
    ['the status', { get_auto_start_live_guard: true, folder_watch_status: rejects('x') }]
  ])('a rejected %s is ignored', async (_, answers) => {
    const bridge = fake_bridge(answers);
    const page = new PageState();
    await expect(restore_live_guard(page, new LiveGuard(bridge), bridge)).resolves.toBeUndefined();
    expect(page.live_guard_running).toBe(false);
  });
});
