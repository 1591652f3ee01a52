import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { PageState } from './page_state.svelte.js';
import { ScheduledScanPeriodMs, set_scheduled_scan } from './scheduled_scan.js';
import { fake_bridge } from './testing/fake_bridge.js';

let log;
beforeEach(() => {
  vi.useFakeTimers();
  log = vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  log.mockRestore();
});

const downloads = (dangerous_files) => ({
  quick_scan_downloads: { folder: '/d', files_checked: 1, dangerous_files, results: [], error: null },
  log_scan_event: null
});

test('each 30-minute tick runs the Downloads quick scan until the box is unchecked', async () => {
  const page = new PageState();
  const bridge = fake_bridge(downloads(['/d/x.ps1']));
  set_scheduled_scan(page, bridge, true);
  expect(page.scheduled_scan).toBe(true);
  await vi.advanceTimersByTimeAsync(ScheduledScanPeriodMs - 1);
  expect(bridge.calls).toEqual([]);
  await vi.advanceTimersByTimeAsync(1);
  expect(bridge.commands()).toEqual(['quick_scan_downloads', 'log_scan_event']);
  expect(bridge.calls[1].args.eventType).toBe('downloads-file');
  expect(page.folder_result.folder).toBe('/d');
  await vi.advanceTimersByTimeAsync(ScheduledScanPeriodMs);
  expect(log.mock.calls).toEqual([['Running scheduled scan...'], ['Running scheduled scan...']]);

  set_scheduled_scan(page, bridge, false);
  expect(page.scheduled_scan).toBe(false);
  expect(page.scheduled_scan_timer).toBeNull();
  await vi.advanceTimersByTimeAsync(3 * ScheduledScanPeriodMs);
  expect(bridge.commands().filter((c) => c === 'quick_scan_downloads').length).toBe(2);
});

test('a tick while a check runs is skipped with a console line', async () => {
  const page = new PageState();
  const bridge = fake_bridge(downloads([]));
  set_scheduled_scan(page, bridge, true);
  page.busy = true;
  await vi.advanceTimersByTimeAsync(ScheduledScanPeriodMs);
  expect(bridge.calls).toEqual([]);
  expect(log).toHaveBeenCalledWith('Scheduled scan skipped: a check is running.');
  page.busy = false;
  await vi.advanceTimersByTimeAsync(ScheduledScanPeriodMs);
  expect(bridge.commands()).toEqual(['quick_scan_downloads']);
});

test('checking the box twice keeps one timer', async () => {
  const page = new PageState();
  const bridge = fake_bridge(downloads([]));
  set_scheduled_scan(page, bridge, true);
  set_scheduled_scan(page, bridge, true);
  await vi.advanceTimersByTimeAsync(ScheduledScanPeriodMs);
  expect(bridge.commands()).toEqual(['quick_scan_downloads']);
  set_scheduled_scan(page, bridge, false);
});

test('the box starts unchecked without a timer', () => {
  const page = new PageState();
  expect(page.scheduled_scan).toBe(false);
  expect(page.scheduled_scan_timer).toBeNull();
});
