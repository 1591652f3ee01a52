import { expect, test, vi } from 'vitest';
import { scan_chosen_file } from './file_scan.js';
import { PageState } from './page_state.svelte.js';
import { fake_bridge, rejects } from './testing/fake_bridge.js';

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
