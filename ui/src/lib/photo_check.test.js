import { expect, test, vi } from 'vitest';
import { PageState } from './page_state.svelte.js';
import { InstallStartedMessage, InstalledMessage, check_photo, choose_and_check_photo, install_model } from './photo_check.js';
import { fake_bridge, rejects, settle } from './testing/fake_bridge.js';

test.each([
  ['a ready classifier', { ready: true, message: 'ok' }, null, InstalledMessage],
  ['a classifier that is not ready', { ready: false, message: 'Runtime failed to load' }, null,
    'Model installed but not ready: Runtime failed to load'],
  ['a refusal', null, 'No expected SHA-256 is built in for the classifier',
    'Install failed: No expected SHA-256 is built in for the classifier']
])('installing: %s', async (_, status, refusal, message) => {
  let reply;
  const bridge = fake_bridge({
    deepfake_model_setup: () => new Promise((resolve, reject) => (reply = () => (status ? resolve(status) : reject(refusal))))
  });
  const page = new PageState();
  const installing = install_model(page, bridge);
  expect(page.installing).toBe(true);
  expect(page.busy).toBe(false);
  expect(page.install_message).toBe(InstallStartedMessage);
  install_model(page, bridge);
  expect(bridge.commands()).toEqual(['deepfake_model_setup']);
  reply();
  await installing;
  expect(page.installing).toBe(false);
  expect(page.install_message).toBe(message);
  expect(page.model_status).toEqual(status);
});

test.each([
  [{ real: true, error: null }, 10, true],
  [{ real: false, error: null }, 70, false]
])('a photo result %o is recorded with risk %s', async (result, riskScore, safe) => {
  const page = new PageState();
  const bridge = fake_bridge({ analyze_deepfake: result, log_scan_event: null });
  await check_photo(page, bridge, '/p/face.png');
  await settle();
  expect(page.photo_path).toBe('/p/face.png');
  expect(page.photo_result).toEqual(result);
  expect(bridge.calls).toEqual([
    { command: 'analyze_deepfake', args: { path: '/p/face.png' } },
    { command: 'log_scan_event', args: { eventType: 'photo', target: '/p/face.png', riskScore, safe } }
  ]);
});

test('a rejected photo check shows its local error and records nothing', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const page = new PageState();
  const bridge = fake_bridge({ analyze_deepfake: rejects('gone') });
  await check_photo(page, bridge, '/p/x.png');
  expect(page.photo_result).toEqual({ error: 'Analysis failed' });
  expect(error).toHaveBeenCalledWith('Error analyzing image:', 'gone');
  expect(bridge.commands()).toEqual(['analyze_deepfake']);
  error.mockRestore();
});

test('the photo chooser offers the four image extensions; a cancel checks nothing', async () => {
  const page = new PageState();
  const bridge = fake_bridge({ 'plugin:dialog|open': null });
  await choose_and_check_photo(page, bridge);
  expect(bridge.calls).toEqual([{
    command: 'plugin:dialog|open',
    args: { options: { multiple: false, directory: false, filters: [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'webp'] }] } }
  }]);
  expect(page.photo_path).toBeNull();
});
