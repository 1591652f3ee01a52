import { expect, test } from 'vitest';
import { copy_with_fallback } from './clipboard_copy.js';

function window_with_clipboard(accepts) {
  const seen = { clipboard: [], alerts: [], prompts: [] };
  const page = {
    clipboard: {
      writeText: async (text) => {
        if (!accepts) throw new DOMException('Write permission denied.', 'NotAllowedError');
        seen.clipboard.push(text);
      }
    },
    alert: (text) => seen.alerts.push(text),
    prompt: (text, value) => seen.prompts.push([text, value])
  };
  return { page, seen };
}

test('a written text is confirmed by the alert', async () => {
  const { page, seen } = window_with_clipboard(true);
  await copy_with_fallback(page, 'the text', 'Copied!', 'Copy this:');
  expect(seen).toEqual({ clipboard: ['the text'], alerts: ['Copied!'], prompts: [] });
});

test('a refused clipboard offers the text in a prompt and shows no alert', async () => {
  const { page, seen } = window_with_clipboard(false);
  await copy_with_fallback(page, 'the text', 'Copied!', 'Copy this:');
  expect(seen).toEqual({ clipboard: [], alerts: [], prompts: [['Copy this:', 'the text']] });
});
