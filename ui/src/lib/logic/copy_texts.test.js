import { describe, expect, test } from 'vitest';
import {
  conversation_copy_text,
  result_copy_text,
  share_email_address,
  share_message_text
} from './copy_texts.js';

const Hash = 'ab'.repeat(32);

describe('result_copy_text', () => {
  test.each([
    [
      'an unsafe file with findings and a hash',
      'file',
      { safe: false, risk_score: 85, findings: ['Double extension', 'Packed'], file_hash: Hash },
      { path: '/home/me/Downloads/invoice.pdf.exe' },
      '🛡️ Quorvane File Report\nFile: /home/me/Downloads/invoice.pdf.exe\nRisk: 85/100 (DANGER)\n' +
        `• Double extension\n• Packed\nSHA-256: ${Hash}`
    ],
    [
      'a safe file without findings or hash',
      'file',
      { safe: true, risk_score: 0, findings: [], file_hash: null },
      { path: '/tmp/a.txt' },
      '🛡️ Quorvane File Report\nFile: /tmp/a.txt\nRisk: 0/100 (SAFE)\n'
    ],
    [
      'a safe file with a hash and no findings',
      'file',
      { safe: true, risk_score: 5, findings: [], file_hash: Hash },
      { path: '/tmp/a.txt' },
      `🛡️ Quorvane File Report\nFile: /tmp/a.txt\nRisk: 5/100 (SAFE)\n\nSHA-256: ${Hash}`
    ],
    [
      'a suspicious message',
      'message',
      { safe: false, risk_score: 72, verdict: 'Likely scam', findings: ['Urgency', 'Gift card'] },
      {},
      '🛡️ Quorvane Message Check\nRisk: 72/100 (SUSPICIOUS)\nLikely scam\n• Urgency\n• Gift card'
    ],
    [
      'a safe message',
      'message',
      { safe: true, risk_score: 3, verdict: 'Looks fine', findings: [] },
      {},
      '🛡️ Quorvane Message Check\nRisk: 3/100 (SAFE)\nLooks fine\n'
    ],
    [
      'a dangerous link',
      'link',
      { safe: false, risk_score: 64, findings: ['Look-alike domain'] },
      { url: 'http://paypa1.com' },
      '🛡️ Quorvane Link Check: http://paypa1.com\nRisk: 64/100 (DANGER)\n• Look-alike domain'
    ],
    [
      'a safe link',
      'link',
      { safe: true, risk_score: 0, findings: [] },
      { url: 'https://example.com' },
      '🛡️ Quorvane Link Check: https://example.com\nRisk: 0/100 (SAFE)\n'
    ]
  ])('%s', (_, kind, result, fields, text) => {
    expect(result_copy_text(kind, result, fields)).toBe(text);
  });

  test.each([
    ['file', null],
    ['file', { error: 'Scan failed' }],
    ['message', { error: 'Message is empty' }],
    ['link', { error: 'URL is empty' }]
  ])('has nothing to copy for a %s result %o', (kind, result) => {
    expect(result_copy_text(kind, result, { path: '/x', url: 'y' })).toBeNull();
  });
});

describe('conversation_copy_text', () => {
  test('with contradictions', () => {
    const result = {
      safe: false,
      risk_score: 80,
      messages_parsed: 3,
      contradictions: ['Claims Nigeria, phone is Chad', 'Name changes'],
      suggested_action: 'Stop replying.'
    };
    expect(conversation_copy_text(result)).toBe(
      '🛡️ Quorvane Conversation Consistency Check\nMessages analyzed: 3\n' +
        'Risk: 80/100 (CONTRADICTIONS FOUND)\n\nContradictions:\n' +
        '• Claims Nigeria, phone is Chad\n• Name changes\n\nStop replying.'
    );
  });

  test('without contradictions', () => {
    const result = {
      safe: true,
      risk_score: 0,
      messages_parsed: 2,
      contradictions: [],
      suggested_action: 'Nothing to do.'
    };
    expect(conversation_copy_text(result)).toBe(
      '🛡️ Quorvane Conversation Consistency Check\nMessages analyzed: 2\n' +
        'Risk: 0/100 (CONSISTENT)\n\nNothing to do.'
    );
  });

  test.each([[null], [{ error: 'No content to analyze' }]])('nothing for %o', (result) => {
    expect(conversation_copy_text(result)).toBeNull();
  });
});

test('share_email_address', () => {
  expect(share_email_address('https://updates.example.com')).toBe(
    'mailto:?subject=Protect%20yourself%20%E2%80%94%20free%20security%20tool%20by%20Quorvane' +
      '&body=Hi!%20I\'m%20using%20this%20free%20app%20called%20Quorvane%20that%20checks%20files%2C' +
      '%20links%2C%20messages%2C%20and%20photos%20for%20scams%20and%20malware.%20It\'s%20private' +
      '%20(nothing%20leaves%20your%20computer)%20and%20only%202MB.%0A%0ADownload%20it%20here%3A' +
      '%20https%3A%2F%2Fupdates.example.com%0A%0AIt\'s%20free%20during%20beta.%20Install%20it' +
      '%20and%20forward%20me%20any%20suspicious%20messages%20so%20I%20can%20check%20them%20for' +
      '%20you!%0A%0A%E2%80%94%20Sent%20from%20Quorvane'
  );
});

test('share_message_text', () => {
  expect(share_message_text('https://updates.example.com')).toBe(
    '🛡️ Quorvane — Free AI security for your PC. Checks files, links, messages & photos for ' +
      'scams. Private (runs 100% on your device). Download: https://updates.example.com'
  );
});
