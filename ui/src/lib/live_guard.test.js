import { expect, test } from 'vitest';
import { LiveGuard } from './live_guard.svelte.js';
import { fake_bridge, settle } from './testing/fake_bridge.js';

async function subscribed_store() {
  const bridge = fake_bridge({ log_scan_event: null, start_folder_watch: '/w', stop_folder_watch: 'Live guard stopped for /w' });
  const store = new LiveGuard(bridge);
  await store.init();
  return { bridge, store };
}

test('init subscribes once to both events, destroy ends both', async () => {
  const { bridge, store } = await subscribed_store();
  await store.init();
  await store.startWatch('');
  expect(bridge.calls.filter((c) => c.command === 'listen').map((c) => c.args.event))
    .toEqual(['new-file-detected', 'auto-scan-result']);
  store.destroy();
  expect(bridge.listeners.size).toBe(0);
  expect(store.subscribed).toBe(false);
});

test('a destroy while a subscription is being made ends it when it arrives', async () => {
  const bridge = fake_bridge();
  const listen = bridge.listen;
  const held = [];
  bridge.listen = (event, handler) =>
    new Promise((resolve) => held.push(() => resolve(listen(event, handler))));
  const store = new LiveGuard(bridge);
  const initialising = store.init();
  store.destroy();
  held[0]();
  await initialising;
  expect(bridge.listeners.size).toBe(0);
  expect(held.length).toBe(1);
  expect(store.subscribed).toBe(false);
});

test('restore subscribes only when a watch runs', async () => {
  for (const [folder, listens] of [[null, 0], ['/home/me/Downloads', 2]]) {
    const bridge = fake_bridge({ folder_watch_status: folder });
    const store = new LiveGuard(bridge);
    expect(await store.restore()).toBe(folder);
    expect(bridge.commands().filter((c) => c === 'listen').length).toBe(listens);
  }
});

test('one row per path, newest first, replaced by a newer event', async () => {
  const { bridge, store } = await subscribed_store();
  bridge.emit('new-file-detected', { path: '/w/a' });
  bridge.emit('new-file-detected', { path: '/w/b' });
  bridge.emit('auto-scan-result', { path: '/w/a', safe: true, risk_score: 5, findings: [] });
  expect(store.log.map((e) => [e.path, e.status, e.riskScore])).toEqual([
    ['/w/a', 'clean', 5],
    ['/w/b', 'scanning', 0]
  ]);
  bridge.emit('new-file-detected', {});
  expect(store.log.length).toBe(2);
});

test('a 41st path pushes the oldest row out', async () => {
  const { bridge, store } = await subscribed_store();
  for (let i = 0; i <= 40; i++) bridge.emit('new-file-detected', { path: `/w/${i}` });
  expect(store.log.length).toBe(40);
  expect(store.log[0].path).toBe('/w/40');
  expect(store.log.at(-1).path).toBe('/w/1');
});

test('an unsafe result is recorded, a result with an error as suspicious with risk 0', async () => {
  const { bridge, store } = await subscribed_store();
  bridge.emit('auto-scan-result', { path: '/w/bad.exe', safe: false, risk_score: 90, threat: 'Trojan', findings: ['x'] });
  bridge.emit('auto-scan-result', { path: '/w/gone', safe: false, risk_score: 0, error: 'File not found' });
  bridge.emit('auto-scan-result', { path: '/w/unsure', safe: false });
  bridge.emit('auto-scan-result', { path: '/w/plain' });
  await settle();
  expect(store.log.map((e) => [e.path, e.status, e.riskScore, e.threat])).toEqual([
    ['/w/plain', 'clean', 0, null],
    ['/w/unsure', 'suspicious', 100, null],
    ['/w/gone', 'suspicious', 0, null],
    ['/w/bad.exe', 'suspicious', 90, 'Trojan']
  ]);
  expect(bridge.calls.filter((c) => c.command === 'log_scan_event').map((c) => c.args)).toEqual([
    { eventType: 'live-guard', target: '/w/bad.exe', riskScore: 90, safe: false },
    { eventType: 'live-guard', target: '/w/gone', riskScore: 0, safe: false },
    { eventType: 'live-guard', target: '/w/unsure', riskScore: 100, safe: false }
  ]);
});

test('stopping keeps the subscriptions and the log; clear empties the log', async () => {
  const { bridge, store } = await subscribed_store();
  bridge.emit('new-file-detected', { path: '/w/a' });
  expect(await store.stopWatch()).toBe('Live guard stopped for /w');
  expect(store.subscribed).toBe(true);
  expect(store.log.length).toBe(1);
  store.clear();
  expect(store.log).toEqual([]);
});
