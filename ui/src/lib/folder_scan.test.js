import { expect, test, vi } from 'vitest';
import { run_quick_scan, scan_whole_folder } from './folder_scan.js';
import { PageState } from './page_state.svelte.js';
import { fake_bridge, rejects } from './testing/fake_bridge.js';

const Two = { files_checked: 5, dangerous_files: ['/d/one.exe', '/d/two.scr'], results: [], error: null };

// Answers each record only when the test says so, to see that the next waits for it.
function held_records() {
  const pending = [];
  return {
    pending,
    answer: () => new Promise((resolve) => pending.push(resolve))
  };
}

test.each([
  ['scan_whole_folder', scan_whole_folder, 'scan_folder', { path: '/d' }, 'folder-file'],
  ['run_quick_scan', run_quick_scan, 'quick_scan_downloads', {}, 'downloads-file']
])('%s records each dangerous file in order, one after another, before the busy flag clears',
  async (_, operation, command, args, eventType) => {
    const records = held_records();
    const page = new PageState();
    page.folder_result = { files_checked: 1, dangerous_files: [] };
    const bridge = fake_bridge({ 'plugin:dialog|open': '/d', [command]: Two, log_scan_event: records.answer });
    const running = operation(page, bridge);
    await vi.waitFor(() => expect(records.pending.length).toBe(1));
    expect(page.busy).toBe(true);
    expect(page.folder_result).toEqual(Two);
    expect(bridge.calls.filter((c) => c.command === 'log_scan_event').length).toBe(1);
    records.pending[0]();
    await vi.waitFor(() => expect(records.pending.length).toBe(2));
    expect(page.busy).toBe(true);
    records.pending[1]();
    await running;
    expect(page.busy).toBe(false);
    expect(bridge.calls.find((c) => c.command === command).args).toEqual(args);
    expect(bridge.calls.filter((c) => c.command === 'log_scan_event').map((c) => c.args)).toEqual([
      { eventType, target: '/d/one.exe', riskScore: 70, safe: false },
      { eventType, target: '/d/two.scr', riskScore: 70, safe: false }
    ]);
  });

test('a clean folder sends no record; a failed record does not stop the next', async () => {
  const clean = { files_checked: 0, dangerous_files: [], results: [], error: null };
  const page = new PageState();
  let bridge = fake_bridge({ quick_scan_downloads: clean });
  await run_quick_scan(page, bridge);
  expect(bridge.commands()).toEqual(['quick_scan_downloads']);
  expect(page.folder_result).toEqual(clean);

  bridge = fake_bridge({ quick_scan_downloads: Two, log_scan_event: rejects('disk full') });
  await run_quick_scan(page, bridge);
  expect(bridge.commands()).toEqual(['quick_scan_downloads', 'log_scan_event', 'log_scan_event']);
  expect(page.folder_result).toEqual(Two);
});

test('the folder chooser picks one folder; a cancel scans nothing', async () => {
  const page = new PageState();
  page.folder_result = Two;
  const bridge = fake_bridge({ 'plugin:dialog|open': null });
  await scan_whole_folder(page, bridge);
  expect(bridge.calls).toEqual([{ command: 'plugin:dialog|open', args: { options: { multiple: false, directory: true } } }]);
  expect(page.folder_result).toEqual(Two);
  expect(page.busy).toBe(false);
});

test.each([
  ['a rejected folder scan only writes to the console', scan_whole_folder, { 'plugin:dialog|open': '/d', scan_folder: rejects('gone') },
    null, 'Folder scan failed:'],
  ['a rejected Downloads scan keeps its local error', run_quick_scan, { quick_scan_downloads: rejects('gone') },
    { error: 'Could not scan Downloads folder' }, 'Quick scan failed:'],
  ['a failing folder chooser writes its line', scan_whole_folder, { 'plugin:dialog|open': rejects('gone') },
    Two, 'Error selecting folder:']
])('%s', async (_, operation, answers, result, line) => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const page = new PageState();
  page.folder_result = Two;
  await operation(page, fake_bridge(answers));
  expect(page.folder_result).toEqual(result);
  expect(page.busy).toBe(false);
  expect(error).toHaveBeenCalledWith(line, 'gone');
  error.mockRestore();
});
