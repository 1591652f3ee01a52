import { expect, test, vi } from 'vitest';
import { choose_and_scan_file, scan_chosen_file } from './file_scan.js';
import { PageState } from './page_state.svelte.js';
import { fake_bridge, rejects, settle } from './testing/fake_bridge.js';

test('a result with an error is shown and not recorded', async () => {
  const page = new PageState();
  const failed = { safe: false, risk_score: 0, error: 'Not a regular file', findings: [] };
  const bridge = fake_bridge({ scan_file: failed });
  await scan_chosen_file(page, bridge, '/home/me');
  expect([page.file_path, page.file_result, page.busy]).toEqual(['/home/me', failed, false]);
  expect(bridge.commands()).toEqual(['scan_file']);
});

test('a rejected scan shows "Scan failed" and logs its line', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const page = new PageState();
  const bridge = fake_bridge({ scan_file: rejects('bridge down') });
  await scan_chosen_file(page, bridge, '/tmp/a.txt');
  expect([page.file_result, page.busy]).toEqual([{ error: 'Scan failed' }, false]);
  expect(error).toHaveBeenCalledWith('Error scanning file:', 'bridge down');
  error.mockRestore();
});

test('of two scans, the reply that arrives last is the one shown', async () => {
  const page = new PageState();
  const answers = {};
  const bridge = fake_bridge({
    scan_file: ({ path }) => new Promise((resolve) => (answers[path] = resolve)),
    log_scan_event: null
  });
  const first = scan_chosen_file(page, bridge, '/first');
  const second = scan_chosen_file(page, bridge, '/second');
  answers['/second']({ safe: true, risk_score: 1, error: null });
  await second;
  expect(page.busy).toBe(false);
  answers['/first']({ safe: false, risk_score: 80, error: null });
  await first;
  expect(page.file_result.risk_score).toBe(80);
});

const Clean = { safe: true, risk_score: 5, findings: [], file_hash: 'ab', error: null };

test('the chooser offers one file of any kind, and the chosen file is scanned and recorded', async () => {
  const page = new PageState();
  const bridge = fake_bridge({ 'plugin:dialog|open': '/home/me/a.txt', scan_file: Clean, log_scan_event: null });
  await choose_and_scan_file(page, bridge);
  await settle();
  expect(bridge.calls[0].args.options).toEqual({
    multiple: false,
    directory: false,
    filters: [{ name: 'All Files', extensions: ['*'] }]
  });
  expect(page.file_path).toBe('/home/me/a.txt');
  expect(page.file_result).toEqual(Clean);
  expect(bridge.calls.slice(1)).toEqual([
    { command: 'scan_file', args: { path: '/home/me/a.txt' } },
    { command: 'log_scan_event', args: { eventType: 'file', target: '/home/me/a.txt', riskScore: 5, safe: true } }
  ]);
});

test.each([
  ['a cancel', null, null],
  ['a failing chooser', rejects('no portal'), ['Error selecting file:', 'no portal']]
])('%s changes nothing', async (_, answer, console_line) => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const page = new PageState();
  page.file_path = '/old';
  page.file_result = Clean;
  const bridge = fake_bridge({ 'plugin:dialog|open': answer });
  await choose_and_scan_file(page, bridge);
  expect(page.file_path).toBe('/old');
  expect(page.file_result).toEqual(Clean);
  expect(bridge.commands()).toEqual(['plugin:dialog|open']);
  if (console_line) expect(error).toHaveBeenCalledWith(...console_line);
  else expect(error).not.toHaveBeenCalled();
  error.mockRestore();
});
