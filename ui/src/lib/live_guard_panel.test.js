import { expect, test, vi } from 'vitest';
import { LiveGuard } from './live_guard.svelte.js';
import { choose_watch_folder, toggle_auto_start, toggle_live_guard } from './live_guard_panel.js';
import { PageState } from './page_state.svelte.js';
import { fake_bridge, rejects } from './testing/fake_bridge.js';

function panel(answers) {
  const bridge = fake_bridge(answers);
  return { bridge, page: new PageState(), live_guard: new LiveGuard(bridge) };
}

test('a start with no folder chosen sends the empty text, shows the watched folder and empties the log', async () => {
  const { bridge, page, live_guard } = panel({ start_folder_watch: '/home/me/Downloads' });
  live_guard.log = [{ path: '/old', status: 'clean', riskScore: 0 }];
  page.live_guard_error = 'earlier';
  await toggle_live_guard(page, live_guard);
  expect(bridge.calls[0]).toEqual({ command: 'start_folder_watch', args: { folder: '' } });
  expect(page.live_guard_folder).toBe('/home/me/Downloads');
  expect(page.live_guard_running).toBe(true);
  expect(page.live_guard_error).toBe('');
  expect(live_guard.log).toEqual([]);
  expect(live_guard.subscribed).toBe(true);
});

test('a stop keeps the log and the subscriptions, and a second start does not subscribe again', async () => {
  const { bridge, page, live_guard } = panel({ start_folder_watch: ({ folder }) => folder, stop_folder_watch: 'Live guard stopped for /w' });
  page.live_guard_folder = '/w';
  await toggle_live_guard(page, live_guard);
  bridge.emit('new-file-detected', { path: '/w/a' });
  await toggle_live_guard(page, live_guard);
  expect(page.live_guard_running).toBe(false);
  expect(live_guard.log.length).toBe(1);
  expect(live_guard.subscribed).toBe(true);
  await toggle_live_guard(page, live_guard);
  expect(page.live_guard_running).toBe(true);
  expect(bridge.commands().filter((c) => c === 'listen').length).toBe(2);
  expect(bridge.calls.filter((c) => c.command === 'start_folder_watch').map((c) => c.args.folder)).toEqual(['/w', '/w']);
});

test.each([
  ['a failed start', false, { start_folder_watch: rejects('Could not find that folder to watch.') }, 'Could not find that folder to watch.'],
  ['a failed stop', true, { stop_folder_watch: rejects('No live guard is currently running.') }, 'No live guard is currently running.'],
  ['a bridge failure', false, { start_folder_watch: rejects(new Error('Load failed')) }, 'Load failed']
])('%s shows the failure text and keeps the running state', async (_, running, answers, text) => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const { page, live_guard } = panel(answers);
  page.live_guard_running = running;
  page.live_guard_folder = '/missing';
  await toggle_live_guard(page, live_guard);
  expect(page.live_guard_running).toBe(running);
  expect(page.live_guard_error).toBe(text);
  expect(page.live_guard_folder).toBe('/missing');
  expect(error).toHaveBeenCalledWith('Live guard failed:', expect.anything());
  error.mockRestore();
});

test('the auto-start checkbox flips, saves its new value and keeps it when saving fails', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const page = new PageState();
  let bridge = fake_bridge({ set_auto_start_live_guard: 'saved' });
  await toggle_auto_start(page, bridge);
  expect(page.auto_start_live_guard).toBe(true);
  expect(bridge.calls).toEqual([{ command: 'set_auto_start_live_guard', args: { enabled: true } }]);
  bridge = fake_bridge({ set_auto_start_live_guard: rejects('read-only') });
  await toggle_auto_start(page, bridge);
  expect(page.auto_start_live_guard).toBe(false);
  expect(error).toHaveBeenCalledWith('Failed to save auto-start preference:', 'read-only');
  expect(page.live_guard_running).toBe(false);
  error.mockRestore();
});

test.each([
  ['a chosen folder becomes the Live Guard folder', '/home/me/Desktop', '/home/me/Desktop'],
  ['a cancel keeps the folder', null, '/kept']
])('%s', async (_, answer, folder) => {
  const page = new PageState();
  page.live_guard_folder = '/kept';
  const bridge = fake_bridge({ 'plugin:dialog|open': answer });
  await choose_watch_folder(page, bridge);
  expect(bridge.calls[0].args.options).toEqual({ multiple: false, directory: true });
  expect(page.live_guard_folder).toBe(folder);
  expect(bridge.commands()).toEqual(['plugin:dialog|open']);
});
