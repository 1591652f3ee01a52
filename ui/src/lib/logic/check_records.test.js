import { describe, expect, test } from 'vitest';
import { CheckRecords, message_target } from './check_records.js';

describe('message_target', () => {
  const hundred = 'x'.repeat(40) + 'Y'.repeat(20) + 'z'.repeat(40);
  test.each([
    ['a 100-character message gives its first 60', hundred, 'x'.repeat(40) + 'Y'.repeat(20)],
    ['a short message is kept whole, blanks and all', '  hi  ', '  hi  '],
    ['an emoji across the cut is left out whole', 'a'.repeat(59) + '😀tail', 'a'.repeat(59)],
    ['an emoji ending at the cut is kept', 'a'.repeat(58) + '😀tail', 'a'.repeat(58) + '😀'],
    ['an emoji ending at the end is kept', 'a'.repeat(58) + '😀', 'a'.repeat(58) + '😀']
  ])('%s', (_name, text, target) => {
    expect(message_target(text)).toBe(target);
  });

  test('the cut text encodes as well-formed UTF-8', () => {
    const target = message_target('🙂'.repeat(40));
    expect(target.length).toBe(60);
    expect(target.isWellFormed()).toBe(true);
    expect(message_target('a' + '🙂'.repeat(40)).length).toBe(59);
  });
});

describe('CheckRecords', () => {
  test.each([
    ['link', ' http://x ', { safe: false, risk_score: 65 },
      { eventType: 'url', target: ' http://x ', riskScore: 65, safe: false }],
    ['message', 'm'.repeat(100), { safe: true, risk_score: 5 },
      { eventType: 'message', target: 'm'.repeat(60), riskScore: 5, safe: true }],
    ['conversation', 'a\n---\nb', { safe: false, risk_score: 40, messages_parsed: 2 },
      { eventType: 'thread', target: 'Thread with 2 messages', riskScore: 40, safe: false }],
    ['password', 'hunter2', { score: 59 },
      { eventType: 'password', target: '(redacted)', riskScore: 41, safe: false }],
    ['password', 'hunter2', { score: 60 },
      { eventType: 'password', target: '(redacted)', riskScore: 40, safe: true }]
  ])('a %s check of %j with %o', (kind, text, result, record) => {
    expect(CheckRecords[kind](text, result)).toEqual(record);
  });
});
