import { expect, test } from 'vitest';
import { failed_call_result, failure_text } from './failed_call.js';

test.each([
  ['file', 'Error scanning file:', { error: 'Scan failed' }],
  ['photo', 'Error analyzing image:', { error: 'Analysis failed' }],
  ['link', 'Error checking URL:', { error: 'Check failed' }],
  ['message', 'Error checking message:', { error: 'Check failed' }],
  ['conversation', 'Consistency check failed:', { error: 'Check failed' }],
  ['password', 'Error checking password:', { error: 'Check failed' }],
  ['downloads', 'Quick scan failed:', { error: 'Could not scan Downloads folder' }],
  ['folder', 'Folder scan failed:', null]
])('a rejected %s check logs %s and keeps %o', (kind, line, result) => {
  const lines = [];
  const log = { error: (...parts) => lines.push(parts) };
  expect(failed_call_result(kind, 'bridge down', log)).toEqual(result);
  expect(lines).toEqual([[line, 'bridge down']]);
});

test.each([
  ['Could not find that folder to watch.', 'Could not find that folder to watch.'],
  [new Error('Load failed'), 'Load failed'],
  [42, '42']
])('the failure text of %o is %s', (error, text) => {
  expect(failure_text(error)).toBe(text);
});
