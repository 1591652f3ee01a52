import { expect, test } from 'vitest';
import { copy_conversation_result, copy_result, share_by_email, share_copy_text } from './copy_share.js';
import { PageState } from './page_state.svelte.js';
import { fake_bridge } from './testing/fake_bridge.js';

function window_ui(accepts = true) {
  const seen = { clipboard: [], alerts: [], prompts: [] };
  const ui = {
    clipboard: {
      writeText: async (text) => {
        if (!accepts) throw new Error('refused');
        seen.clipboard.push(text);
      }
    },
    alert: (text) => seen.alerts.push(text),
    prompt: (text, value) => seen.prompts.push([text, value])
  };
  return { ui, seen };
}

test('the file result is copied with the page\'s current path', async () => {
  const page = new PageState();
  page.file_path = '/home/me/a.txt';
  page.file_result = { safe: true, risk_score: 0, findings: [], file_hash: null, error: null };
  const { ui, seen } = window_ui();
  await copy_result(page, 'file', ui);
  expect(seen).toEqual({
    clipboard: ['🛡️ Quorvane File Report\nFile: /home/me/a.txt\nRisk: 0/100 (SAFE)\n'],
    alerts: ['Result copied to clipboard!'],
    prompts: []
  });
});

test('the link result is copied with the link field\'s text, by prompt when the clipboard refuses', async () => {
  const page = new PageState();
  page.link_text = 'http://paypa1.com';
  page.link_result = { safe: false, risk_score: 64, findings: ['Look-alike'], error: null };
  const { ui, seen } = window_ui(false);
  await copy_result(page, 'link', ui);
  expect(seen.prompts).toEqual([
    ['Copy this result:', '🛡️ Quorvane Link Check: http://paypa1.com\nRisk: 64/100 (DANGER)\n• Look-alike']
  ]);
  expect(seen.alerts).toEqual([]);
});

test('nothing is copied without a result or with an error', async () => {
  const page = new PageState();
  page.message_result = { error: 'Check failed' };
  const { ui, seen } = window_ui();
  await copy_result(page, 'message', ui);
  await copy_result(page, 'file', ui);
  await copy_conversation_result(page, ui);
  expect(seen).toEqual({ clipboard: [], alerts: [], prompts: [] });
});

test('the share text goes to the clipboard with its alert, or its own prompt', async () => {
  const text = '🛡️ Quorvane — Free AI security for your PC. Checks files, links, messages & photos ' +
    'for scams. Private (runs 100% on your device). Download: https://updates.example.com';
  const copied = window_ui();
  await share_copy_text(copied.ui);
  expect(copied.seen).toEqual({
    clipboard: [text],
    alerts: ['Copied! Paste it in WhatsApp, Telegram, or any messaging app.'],
    prompts: []
  });
  const refused = window_ui(false);
  await share_copy_text(refused.ui);
  expect(refused.seen.prompts).toEqual([['Copy this message and send to family:', text]]);
});

test('sharing by e-mail opens a mailto address outside the page', async () => {
  const bridge = fake_bridge({ 'plugin:opener|open_url': null });
  await share_by_email(bridge);
  expect(bridge.calls.length).toBe(1);
  expect(bridge.calls[0].command).toBe('plugin:opener|open_url');
  expect(bridge.calls[0].args.url).toMatch(/^mailto:\?subject=Protect%20yourself%20%E2%80%94%20free/);
  expect(bridge.calls[0].args.url).toContain('Download%20it%20here%3A%20https%3A%2F%2Fupdates.example.com');
});
