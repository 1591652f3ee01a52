// The checking tabs and Settings as the server renderer draws them from a page state.
import { render } from 'svelte/server';
import { describe, expect, test } from 'vitest';
import { PageState } from '$lib/page_state.svelte.js';
import Message from './Message.svelte';
import Password from './Password.svelte';
import Settings from './Settings.svelte';
import Thread from './Thread.svelte';
import Url from './Url.svelte';

// The rendered markup without the renderer's comment markers and the scoped-style classes.
const html = (component, page) =>
  render(component, { props: { page, liveGuard: null } })
    .body.replace(/<!--[^>]*-->/g, '')
    .replace(/ class="svelte-[a-z0-9]+"/g, '')
    .replace(/ svelte-[a-z0-9]+/g, '');

const page_with = (values) => Object.assign(new PageState(), values);

describe('the check buttons', () => {
  test.each([
    [Url, 'link_text', 'check-link', '🔗 Check Link', '⏳ Checking...'],
    [Message, 'message_text', 'check-message', '✉️ Check Message', '⏳ Checking...'],
    [Thread, 'conversation_text', 'check-thread', '🧵 Analyze Thread for Contradictions', '⏳ Analyzing...'],
    [Password, 'password_text', 'check-password', '🔑 Check Strength', '⏳ Checking...']
  ])('%#: %s, %s, %s and its busy label', (tab, field, id, label, busy_label) => {
    const button = (values) => html(tab, page_with(values)).match(new RegExp(`<button class="scan-btn" id="${id}"[^>]*>([^<]*)</button>`));
    const idle = button({ [field]: 'text' });
    expect(idle[0]).not.toContain('disabled');
    expect(idle[1].trim()).toBe(label);
    const empty = button({ [field]: '' });
    expect(empty[0]).toContain('disabled');
    const busy = button({ [field]: 'text', busy: true });
    expect(busy[0]).toContain('disabled');
    expect(busy[1].trim()).toBe(busy_label);
  });
});

// The busy flag guards only the checks: the clipboard scan waits for it, while the generator and
// the history load stay available.
test.each([
  ['scan-clipboard', true, Message],
  ['generate-password', false, Password],
  ['load-history', false, Settings]
])('while a check runs, %s is disabled: %s', (id, disabled, tab) => {
  const markup = html(tab, page_with({ busy: true, message_text: 'text' }));
  const button = markup.match(new RegExp(`<button[^>]*id="${id}"[^>]*>`));
  expect(button).not.toBeNull();
  expect(button[0].includes('disabled')).toBe(disabled);
});

test('the conversation placeholder writes its line breaks as backslash and n', () => {
  const markup = html(Thread, new PageState());
  expect(markup).toContain(
    'placeholder="Paste the full conversation here. Example:\\n\\nHello dear, I am writing from Lagos, Nigeria.\\n---\\n' +
      'You can reach me at +235 662 341 897.\\n---\\nPlease wire $5 million USD to my DBS account."'
  );
  expect(markup).toContain('rows="12"');
  expect(markup).toContain('<li>Paste it in the box below. Separate messages with a line containing only <code>---</code>, or just paste a WhatsApp/email export as-is.</li>');
});

describe('the conversation heading', () => {
  test.each([
    [{ safe: true, contradictions: [] }, '✅ No contradictions found'],
    [{ safe: false, contradictions: ['a'] }, '🚨 1 contradiction found'],
    [{ safe: false, contradictions: ['a', 'b'] }, '🚨 2 contradictions found']
  ])('%o is headed %s', (fields, heading) => {
    const result = { risk_score: 50, messages_parsed: 3, signals: [], suggested_action: 'Stop.', note: 'n', error: null, ...fields };
    const markup = html(Thread, page_with({ conversation_result: result }));
    expect(markup).toContain(`<h3>${heading}</h3>`);
    expect(markup).toContain('Messages analyzed: 3 · Risk score: 50/100');
  });
});

test('a scam message shows its parts in order', () => {
  const result = {
    safe: false, risk_score: 85, verdict: 'Very likely a scam.', categories: ['advance_fee', 'urgency'],
    findings: ['Asks for a fee'], suggested_action: 'Do not reply.', sensitive_data: ['Card ****1234'],
    note: 'Checked on this device.', error: null
  };
  const markup = html(Message, page_with({ message_result: result }));
  const parts = [
    'SCAM LIKELY', '<h3>🚨 Suspicious Message Detected</h3>', 'Scam probability: 85%', 'Very likely a scam.',
    '<strong>What to do:</strong>', 'Do not reply.', '<strong>Categories flagged:</strong>',
    '<span class="tag">Advance Fee</span>', '<span class="tag">Urgency</span>', '<strong>What we found:</strong>',
    '<li>Asks for a fee</li>', '<strong>🔒 Sensitive Data Detected:</strong>', '<li>Card ****1234</li>',
    'Do NOT share this information with the sender unless you have verified they are legitimate.',
    'ⓘ Checked on this device.', '📋 Copy Result'
  ];
  let at = 0;
  for (const part of parts) {
    const found = markup.indexOf(part, at);
    expect(found, part).toBeGreaterThanOrEqual(at);
    at = found + part.length;
  }
});

test('a safe message without categories, findings or sensitive data shows none of their labels', () => {
  const result = { safe: true, risk_score: 0, verdict: 'v', categories: [], findings: [], suggested_action: 's', sensitive_data: [], note: 'n', error: null };
  const markup = html(Message, page_with({ message_result: result }));
  expect(markup).toContain('<h3>✅ No Obvious Scam Language</h3>');
  for (const label of ['Categories flagged:', 'What we found:', 'Sensitive Data Detected:']) {
    expect(markup).not.toContain(label);
  }
});

describe('the link result', () => {
  test.each([
    [{ safe: true, risk_score: 10, reason: null, findings: ['Uses https'] },
      ['LOOKS SAFE', '<h3>✅ This Link Looks Safe</h3>', 'Risk score: 10/100', 'No strong signs of phishing were detected.', '<li>Uses https</li>', '📋 Copy Result'],
      ['What we found:']],
    [{ safe: false, risk_score: 70, reason: 'Look-alike', findings: ['Look-alike'] },
      ['DANGER', '<h3>🚨 Warning — Possible Scam</h3>', 'Risk score: 70/100', 'Look-alike', 'What we found:', 'Do not click it or enter any personal information.'],
      []],
    [{ error: 'URL is empty' }, ['<p class="error-box">⚠️ URL is empty</p>'], ['traffic-light', 'Copy Result']]
  ])('%o', (result, shown, absent) => {
    const markup = html(Url, page_with({ link_text: 'x', link_result: { error: null, ...result } }));
    for (const part of shown) expect(markup).toContain(part);
    for (const part of absent) expect(markup).not.toContain(part);
  });
});

describe('the password result', () => {
  test.each([
    [75, '#15803d', '✅'],
    [45, '#ca8a04', '⚠️'],
    [20, '#dc2626', '🚨']
  ])('a score of %i is coloured %s', (score, colour, emoji) => {
    const result = { score, label: 'Label', findings: ['f'], suggestions: [], crack_time: '3 hours' };
    const markup = html(Password, page_with({ password_result: result }));
    expect(markup).toContain(`<div class="result"><h3 style="color: ${colour};">${emoji} Label</h3>`);
    expect(markup).toContain(`style="width: ${score}%; background: ${colour};"`);
    expect(markup).toContain('Score: ' + score + '/100');
    expect(markup).toContain('Estimated time to crack: 3 hours');
    expect(markup).toContain('<strong>Analysis:</strong>');
    expect(markup).not.toContain('How to improve:');
    expect(markup).not.toContain('Copy Result');
  });

  test('the field stays visible without auto-completion and the generator has its bounds', () => {
    const markup = html(Password, new PageState());
    expect(markup).toMatch(/<input class="text-input" id="password-input" type="text" autocomplete="off" placeholder="Type password here to check..."/);
    expect(markup).toMatch(/id="generator-length" type="number" min="8" max="64" value="16"/);
    expect(markup).toMatch(/id="generator-symbols" type="checkbox" checked/);
    expect(markup).toContain('🔒 100% Private');
    expect(markup).not.toContain('generated-password');
  });
});

describe('Settings', () => {
  test('shows the version and, with an empty history, no list', () => {
    const markup = html(Settings, new PageState());
    expect(markup).toContain('<p>Version 0.9.0 (Beta)</p>');
    expect(markup).toContain('<p>Built with ❤️ in Singapore</p>');
    expect(markup).toContain('<p>Detection engine: static analysis &amp; heuristics v3 + SHA-256 file hashing.</p>');
    expect(markup).toContain('No scans logged yet.');
    expect(markup).not.toContain('history-list');
    expect(markup).not.toMatch(/id="scheduled-scan" type="checkbox" checked/);
  });

  test('lists the entries in the order received', () => {
    const history_list = [
      { timestamp: 1, type: 'url', target: 'first', risk_score: 5, safe: true },
      { timestamp: 2, type: 'integrity-warning', target: 'second', risk_score: 100, safe: false }
    ];
    const markup = html(Settings, page_with({ history_list }));
    expect(markup).not.toContain('No scans logged yet.');
    expect(markup.indexOf('>first<')).toBeLessThan(markup.indexOf('>second<'));
    expect(markup).toMatch(/style="color: #dc2626;">\s*100\/100/);
  });
});
