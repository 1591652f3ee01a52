import { describe, expect, test } from 'vitest';
import {
  photo_traffic_light,
  traffic_light,
  traffic_light_colour,
  traffic_light_emoji
} from './traffic_light.js';

describe('traffic_light_colour bands', () => {
  test.each([
    [0, '#15803d', '🟢'],
    [29, '#15803d', '🟢'],
    [30, '#ca8a04', '🟡'],
    [59, '#ca8a04', '🟡'],
    [60, '#dc2626', '🔴'],
    [100, '#dc2626', '🔴']
  ])('%i', (score, colour, emoji) => {
    expect(traffic_light_colour(score)).toBe(colour);
    expect(traffic_light_emoji(score)).toBe(emoji);
  });
});

describe('labels by kind of result', () => {
  test.each([
    ['file', 'DANGER', 'CAUTION', 'LOOKS SAFE'],
    ['link', 'DANGER', 'CAUTION', 'LOOKS SAFE'],
    ['message', 'SCAM LIKELY', 'SUSPICIOUS', 'LOOKS SAFE'],
    ['conversation', 'SCAM LIKELY', 'SUSPICIOUS', 'CONSISTENT']
  ])('%s', (kind, high, middle, low) => {
    expect(traffic_light(kind, 60)).toEqual({ colour: '#dc2626', emoji: '🔴', label: high });
    expect(traffic_light(kind, 59)).toEqual({ colour: '#ca8a04', emoji: '🟡', label: middle });
    expect(traffic_light(kind, 30).label).toBe(middle);
    expect(traffic_light(kind, 29)).toEqual({ colour: '#15803d', emoji: '🟢', label: low });
  });
});

test('the photo strip follows the verdict', () => {
  expect(photo_traffic_light(true)).toEqual({ colour: '#15803d', emoji: '🟢', label: 'LIKELY REAL' });
  expect(photo_traffic_light(false)).toEqual({ colour: '#dc2626', emoji: '🔴', label: 'LIKELY AI' });
});
