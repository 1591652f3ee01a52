import { describe, expect, test, vi } from 'vitest';
import { PageState } from './page_state.svelte.js';
import {
  ClipboardReadAlert,
  can_check,
  copy_generated_password,
  generate_password,
  run_text_check,
  scan_clipboard
} from './text_checks.js';
import { Never, fake_bridge, rejects, settle } from './testing/fake_bridge.js';

const Checks = [
  ['link', 'link_text', 'link_result', 'check_url', 'url', 'Error checking URL:'],
  ['message', 'message_text', 'message_result', 'check_message', 'message', 'Error checking message:'],
  ['conversation', 'conversation_text', 'conversation_result', 'check_consistency', 'thread', 'Consistency check failed:'],
  ['password', 'password_text', 'password_result', 'check_password', 'password', 'Error checking password:']
];

describe('can_check', () => {
  test.each([
    ['link', 'link_text', '   ', true],
    ['link', 'link_text', '', false],
    ['password', 'password_text', ' ', true],
    ['password', 'password_text', '', false],
    ['message', 'message_text', ' \n\t ', false],
    ['message', 'message_text', ' hi ', true],
    ['conversation', 'conversation_text', '\n\n', false],
    ['conversation', 'conversation_text', 'a\n---\nb', true]
  ])('a %s check with %s %j: %s', (kind, field, text, enabled) => {
    const page = new PageState();
    page[field] = text;
    expect(can_check(page, kind)).toBe(enabled);
    page.busy = true;
    expect(can_check(page, kind)).toBe(false);
  });
});

describe('run_text_check', () => {
  test.each(Checks)('a %s check sends the text exactly as typed', async (kind, field, result_field, command, argument) => {
    const page = new PageState();
    page[field] = '  as typed\n';
    const bridge = fake_bridge({ [command]: { safe: true, risk_score: 0, score: 80, messages_parsed: 1 }, log_scan_event: null });
    await run_text_check(page, bridge, kind);
    expect(bridge.calls[0]).toEqual({ command, args: { [argument]: '  as typed\n' } });
    expect(page[result_field]).toEqual({ safe: true, risk_score: 0, score: 80, messages_parsed: 1 });
  });

  test.each(Checks)('a rejected %s check shows "Check failed" and records nothing', async (kind, field, result_field, command, _argument, line) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const page = new PageState();
    page[field] = 'text';
    const bridge = fake_bridge({ [command]: rejects('refused') });
    await run_text_check(page, bridge, kind);
    expect(page[result_field]).toEqual({ error: 'Check failed' });
    expect(error).toHaveBeenCalledWith(line, 'refused');
    expect(bridge.commands()).toEqual([command]);
    error.mockRestore();
  });

  test('a blank message is not sent', async () => {
    const page = new PageState();
    page.message_text = '   ';
    const bridge = fake_bridge({});
    await run_text_check(page, bridge, 'message');
    expect(bridge.calls).toEqual([]);
    expect(page.busy).toBe(false);
  });

  test('a link of blanks is sent and its error is shown, not recorded', async () => {
    const page = new PageState();
    page.link_text = '   ';
    const bridge = fake_bridge({ check_url: { safe: false, risk_score: 0, findings: [], reason: null, error: 'URL is empty' } });
    await run_text_check(page, bridge, 'link');
    await settle();
    expect(page.link_result.error).toBe('URL is empty');
    expect(bridge.commands()).toEqual(['check_url']);
  });

  test('the record takes the field as it is when the reply arrives', async () => {
    const page = new PageState();
    page.message_text = 'first text';
    let answer;
    const bridge = fake_bridge({
      check_message: () => new Promise((resolve) => (answer = resolve)),
      log_scan_event: null
    });
    const running = run_text_check(page, bridge, 'message');
    page.message_text = 'edited while the check ran';
    answer({ safe: false, risk_score: 80, error: null });
    await running;
    expect(bridge.calls[1].args).toEqual({ eventType: 'message', target: 'edited while the check ran', riskScore: 80, safe: false });
  });

  test('a password check records no password and writes none to the console', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const page = new PageState();
    page.password_text = 'Tr0ub4dor&3-secret';
    const bridge = fake_bridge({ check_password: { score: 60, label: 'Good', findings: [], suggestions: [], crack_time: 'years' }, log_scan_event: null });
    await run_text_check(page, bridge, 'password');
    await settle();
    expect(bridge.calls[1]).toEqual({ command: 'log_scan_event', args: { eventType: 'password', target: '(redacted)', riskScore: 40, safe: true } });
    expect(JSON.stringify(bridge.calls.slice(1))).not.toContain('secret');
    expect(log).not.toHaveBeenCalled();
    log.mockRestore();
  });
});

describe('scan_clipboard', () => {
  const ui = (read) => ({ clipboard: { readText: read }, alert: vi.fn() });

  test('a clipboard text replaces the message and is checked', async () => {
    const page = new PageState();
    page.message_text = 'old';
    const bridge = fake_bridge({ check_message: { safe: true, risk_score: 0 }, log_scan_event: null });
    await scan_clipboard(page, bridge, ui(async () => ' pasted scam '));
    expect(page.message_text).toBe(' pasted scam ');
    expect(bridge.calls[0]).toEqual({ command: 'check_message', args: { message: ' pasted scam ' } });
  });

  test('a clipboard of blanks does nothing', async () => {
    const page = new PageState();
    page.message_text = 'old';
    const bridge = fake_bridge({});
    const clipboard = ui(async () => ' \n ');
    await scan_clipboard(page, bridge, clipboard);
    expect(page.message_text).toBe('old');
    expect(bridge.calls).toEqual([]);
    expect(clipboard.alert).not.toHaveBeenCalled();
  });

  test('a refused read shows the alert and changes nothing', async () => {
    const page = new PageState();
    const bridge = fake_bridge({});
    const clipboard = ui(async () => {
      throw new Error('NotAllowedError');
    });
    await scan_clipboard(page, bridge, clipboard);
    expect(clipboard.alert).toHaveBeenCalledWith(ClipboardReadAlert);
    expect(ClipboardReadAlert).toBe('Cannot read clipboard. Please paste manually (Ctrl+V).');
    expect(bridge.calls).toEqual([]);
  });
});

describe('generate_password', () => {
  test('sends the length and the symbols flag, not guarded by the busy flag', async () => {
    const page = new PageState();
    page.busy = true;
    page.generator_length = 8;
    page.generator_symbols = false;
    const bridge = fake_bridge({ generate_password: 'abcdefghijkl' });
    await generate_password(page, bridge);
    expect(bridge.calls).toEqual([{ command: 'generate_password', args: { length: 8, useSymbols: false } }]);
    expect(page.generated_password).toBe('abcdefghijkl');
    expect(page.busy).toBe(true);
  });

  test('the initial values are 16 with symbols', async () => {
    const page = new PageState();
    const bridge = fake_bridge({ generate_password: 'x'.repeat(16) });
    await generate_password(page, bridge);
    expect(bridge.calls[0].args).toEqual({ length: 16, useSymbols: true });
  });

  test('a refusal writes its console line and keeps the last password', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const page = new PageState();
    page.generated_password = 'previous';
    page.generator_length = null;
    const bridge = fake_bridge({ generate_password: rejects('invalid args `length`') });
    await generate_password(page, bridge);
    expect(bridge.calls[0].args).toEqual({ length: null, useSymbols: true });
    expect(page.generated_password).toBe('previous');
    expect(error).toHaveBeenCalledWith('Password generation failed:', 'invalid args `length`');
    error.mockRestore();
  });

  test('copying writes the password and swallows a refusal', async () => {
    const page = new PageState();
    page.generated_password = 'G3n!';
    const written = [];
    await copy_generated_password(page, { writeText: async (text) => written.push(text) });
    expect(written).toEqual(['G3n!']);
    await expect(
      copy_generated_password(page, { writeText: () => Promise.reject(new Error('denied')) })
    ).resolves.toBeUndefined();
  });
});

test('a check that never answers keeps every check button disabled', () => {
  const page = new PageState();
  page.link_text = 'http://x';
  page.password_text = 'p';
  run_text_check(page, fake_bridge({ check_url: Never }), 'link');
  expect(can_check(page, 'link')).toBe(false);
  expect(can_check(page, 'password')).toBe(false);
});
