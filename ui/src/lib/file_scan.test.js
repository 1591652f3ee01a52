import { expect, test, vi } from 'vitest';
import { choose_and_scan_file } from './file_scan.js';
import { PageState } from './page_state.svelte.js';
import { fake_bridge, rejects, settle } from './testing/fake_bridge.js';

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
