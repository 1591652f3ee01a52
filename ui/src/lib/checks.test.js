import { expect, test, vi } from 'vitest';
import { run_check, while_busy } from './checks.js';
import { PageState } from './page_state.svelte.js';
import { fake_bridge, rejects, settle } from './testing/fake_bridge.js';

function link_check(page, bridge) {
  return run_check(page, bridge, {
    kind: 'link',
    command: 'check_url',
    args: { url: 'http://x' },
    keep: (result) => (page.link_result = result),
    record: (result) => ({ eventType: 'url', target: 'http://x', riskScore: result.risk_score, safe: result.safe })
  });
}

test('a check sets the busy flag and clears its result while its command runs', async () => {
  const page = new PageState();
  page.link_result = { safe: true, risk_score: 0 };
  let answer;
  const bridge = fake_bridge({ check_url: () => new Promise((resolve) => (answer = resolve)) });
  const running = link_check(page, bridge);
  expect(page.busy).toBe(true);
  expect(page.link_result).toBeNull();
  answer({ safe: false, risk_score: 70, error: null });
  await running;
  expect(page.busy).toBe(false);
});

test('a result without error is kept and recorded without waiting', async () => {
  const page = new PageState();
  const bridge = fake_bridge({ check_url: { safe: false, risk_score: 70, error: null }, log_scan_event: rejects('disk full') });
  await link_check(page, bridge);
  await settle();
  expect(page.link_result).toEqual({ safe: false, risk_score: 70, error: null });
  expect(bridge.calls[1]).toEqual({
    command: 'log_scan_event',
    args: { eventType: 'url', target: 'http://x', riskScore: 70, safe: false }
  });
});

test('a result with an error is kept and not recorded', async () => {
  const page = new PageState();
  const bridge = fake_bridge({ check_url: { safe: false, risk_score: 0, error: 'URL is empty' } });
  await link_check(page, bridge);
  expect(page.link_result.error).toBe('URL is empty');
  expect(bridge.commands()).toEqual(['check_url']);
});

test('a rejected call keeps the failed-call text, logs its line and records nothing', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const page = new PageState();
  const bridge = fake_bridge({ check_url: rejects('bridge down') });
  await link_check(page, bridge);
  expect(page.link_result).toEqual({ error: 'Check failed' });
  expect(page.busy).toBe(false);
  expect(error).toHaveBeenCalledWith('Error checking URL:', 'bridge down');
  expect(bridge.commands()).toEqual(['check_url']);
  error.mockRestore();
});

test('while_busy clears the flag also when the work throws', async () => {
  const page = new PageState();
  await expect(
    while_busy(page, async () => {
      expect(page.busy).toBe(true);
      throw new Error('folder scan failed');
    })
  ).rejects.toThrow('folder scan failed');
  expect(page.busy).toBe(false);
});
