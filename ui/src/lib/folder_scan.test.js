import { expect, test, vi } from 'vitest';
import { run_quick_scan } from './folder_scan.js';
import { PageState } from './page_state.svelte.js';
import { fake_bridge, rejects } from './testing/fake_bridge.js';

const Found = { folder: '/home/me/Downloads', files_checked: 3, dangerous_files: ['/d/a.ps1', '/d/b.exe'], results: [], error: null };

test('records each dangerous file in order, each awaited, before the busy flag clears', async () => {
  const page = new PageState();
  page.folder_result = { error: 'old' };
  const busy_at_record = [];
  const bridge = fake_bridge({
    quick_scan_downloads: () => {
      expect(page.folder_result).toBeNull();
      return Found;
    },
    log_scan_event: (args) => {
      busy_at_record.push(page.busy);
      return args.target === '/d/a.ps1' ? Promise.reject('disk full') : null;
    }
  });
  await run_quick_scan(page, bridge);
  expect(page.folder_result).toEqual(Found);
  expect(bridge.calls.slice(1)).toEqual([
    { command: 'log_scan_event', args: { eventType: 'downloads-file', target: '/d/a.ps1', riskScore: 70, safe: false } },
    { command: 'log_scan_event', args: { eventType: 'downloads-file', target: '/d/b.exe', riskScore: 70, safe: false } }
  ]);
  expect(busy_at_record).toEqual([true, true]);
  expect(page.busy).toBe(false);
});

test('a clean folder records nothing', async () => {
  const page = new PageState();
  const bridge = fake_bridge({ quick_scan_downloads: { ...Found, dangerous_files: [] } });
  await run_quick_scan(page, bridge);
  expect(bridge.commands()).toEqual(['quick_scan_downloads']);
});

test('a rejection shows the Downloads failure text', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const page = new PageState();
  await run_quick_scan(page, fake_bridge({ quick_scan_downloads: rejects('busy') }));
  expect(page.folder_result).toEqual({ error: 'Could not scan Downloads folder' });
  expect(error).toHaveBeenCalledWith('Quick scan failed:', 'busy');
  expect(page.busy).toBe(false);
  error.mockRestore();
});
