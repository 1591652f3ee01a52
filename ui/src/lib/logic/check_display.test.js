import { expect, test } from 'vitest';
import {
  category_label,
  contradiction_heading,
  password_colour,
  password_emoji
} from './check_display.js';

test.each([
  [0, '🚨 0 contradictions found'],
  [1, '🚨 1 contradiction found'],
  [2, '🚨 2 contradictions found'],
  [11, '🚨 11 contradictions found']
])('%i contradictions are headed %s', (count, heading) => {
  expect(contradiction_heading(count)).toBe(heading);
});

test.each([
  [100, '#15803d', '✅'],
  [70, '#15803d', '✅'],
  [69, '#ca8a04', '⚠️'],
  [40, '#ca8a04', '⚠️'],
  [39, '#dc2626', '🚨'],
  [0, '#dc2626', '🚨']
])('a password score of %i takes %s and %s', (score, colour, emoji) => {
  expect(password_colour(score)).toBe(colour);
  expect(password_emoji(score)).toBe(emoji);
});

test.each([
  ['urgency', 'Urgency'],
  ['advance_fee', 'Advance Fee'],
  ['pig_butchering', 'Pig Butchering'],
  ['tech support', 'Tech Support'],
  ['task-scam', 'Task Scam']
])('the category %s is shown as %s', (category, label) => {
  expect(category_label(category)).toBe(label);
});
