import { expect, test } from 'vitest';
import {
  history_score_colour,
  history_score_emoji,
  history_score_text,
  newest_entry
} from './history_display.js';

const entry = (target, risk_score) => ({ timestamp: 1765000000, type: 'file', target, risk_score });

test('the newest entry is the last one received', () => {
  expect(newest_entry([entry('a', 1), entry('b', 2), entry('c', 3)])).toEqual(entry('c', 3));
  expect(newest_entry([])).toBeNull();
});

test.each([
  [0, '0/100', '#15803d', '🟢'],
  [29, '29/100', '#15803d', '🟢'],
  [30, '30/100', '#ca8a04', '🟡'],
  [70, '70/100', '#dc2626', '🔴']
])('a score of %i shows as %s in %s', (score, text, colour, emoji) => {
  expect(history_score_text(entry('x', score))).toBe(text);
  expect(history_score_colour(entry('x', score))).toBe(colour);
  expect(history_score_emoji(entry('x', score))).toBe(emoji);
});
