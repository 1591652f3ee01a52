import { expect, test } from 'vitest';
import { has_error, result_box_class } from './result_box.js';

test.each([
  ['file', { safe: true, risk_score: 45 }, 'result safe'],
  ['file', { safe: false, risk_score: 10 }, 'result threat'],
  ['link', { error: 'Check failed' }, 'result threat'],
  ['photo', { real: true }, 'result safe'],
  ['photo', { real: false }, 'result threat'],
  ['photo', { error: 'Analysis failed' }, 'result threat'],
  ['folder', { dangerous_files: [] }, 'result safe'],
  ['folder', { dangerous_files: ['/tmp/a.exe'] }, 'result threat'],
  ['folder', { error: 'Could not scan Downloads folder' }, 'result safe'],
  ['password', { score: 80, label: 'Strong' }, 'result'],
  ['password', { error: 'Check failed' }, 'result threat']
])('a %s result %o takes the classes %s', (kind, result, classes) => {
  expect(result_box_class(kind, result)).toBe(classes);
});

test.each([
  [{ error: 'Scan failed' }, true],
  [{ error: '' }, false],
  [{ error: null, safe: true }, false],
  [{ safe: true }, false],
  [null, false]
])('%o carries an error: %s', (result, expected) => {
  expect(has_error(result)).toBe(expected);
});
