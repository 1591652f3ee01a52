import { expect, test } from 'vitest';
import { deepfake_percent } from './photo_result.js';

test.each([
  [0.876, 88],
  [null, 0],
  [undefined, 0],
  [0, 0],
  [1, 100],
  [0.004, 0],
  [0.125, 13],
  [0.5049, 50]
])('a probability of %s shows %s', (probability, percent) => {
  expect(deepfake_percent(probability)).toBe(percent);
});
