// The link, message, conversation and password checks, the message tab's clipboard scan and
// the password generator.
import { run_check } from './checks.js';
import { window_ui } from './copy_share.js';
import { CheckRecords } from './logic/check_records.js';

export const ClipboardReadAlert = 'Cannot read clipboard. Please paste manually (Ctrl+V).';

const is_empty = (text) => text === '';
const is_blank = (text) => text.trim() === '';

// Per kind of check: the page's field and result, the command and its argument, and which
// texts are not sent. A link or password of blanks is sent (the back end answers it); a
// message or conversation of blanks is not.
const TextChecks = {
  link: {
    field: 'link_text',
    result: 'link_result',
    command: 'check_url',
    argument: 'url',
    unsendable: is_empty
  },
  message: {
    field: 'message_text',
    result: 'message_result',
    command: 'check_message',
    argument: 'message',
    unsendable: is_blank
  },
  conversation: {
    field: 'conversation_text',
    result: 'conversation_result',
    command: 'check_consistency',
    argument: 'thread',
    unsendable: is_blank
  },
  password: {
    field: 'password_text',
    result: 'password_result',
    command: 'check_password',
    argument: 'password',
    unsendable: is_empty
  }
};

// Whether the kind's check button is enabled.
export function can_check(page, kind) {
  const check = TextChecks[kind];
  return !page.busy && !check.unsendable(page[check.field]);
}

// Sends the field's text exactly as typed; the record reads the field again when the reply
// has arrived.
export function run_text_check(page, bridge, kind) {
  const check = TextChecks[kind];
  const text = page[check.field];
  if (check.unsendable(text)) return Promise.resolve();
  return run_check(page, bridge, {
    kind,
    command: check.command,
    args: { [check.argument]: text },
    keep: (result) => (page[check.result] = result),
    record: (result) => CheckRecords[kind](page[check.field], result)
  });
}

// ui: {clipboard, alert}. A clipboard of blanks changes nothing.
export async function scan_clipboard(page, bridge, ui = window_ui()) {
  let text;
  try {
    text = await ui.clipboard.readText();
  } catch {
    ui.alert(ClipboardReadAlert);
    return;
  }
  if (is_blank(text)) return;
  page.message_text = text;
  await run_text_check(page, bridge, 'message');
}

// The length goes as the field holds it (null when the field is empty, which the bridge
// refuses); the back end bounds it. A refusal keeps the last password shown.
export async function generate_password(page, bridge) {
  try {
    page.generated_password = await bridge.invoke('generate_password', {
      length: page.generator_length,
      useSymbols: page.generator_symbols
    });
  } catch (error) {
    console.error('Password generation failed:', error);
  }
}

// No alert and no fallback: a refused write changes nothing.
export function copy_generated_password(page, clipboard = navigator.clipboard) {
  return clipboard.writeText(page.generated_password).catch(() => {});
}
