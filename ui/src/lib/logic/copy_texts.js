// The texts that copying a result and sharing the product put on the clipboard or in an
// e-mail, and the alerts and prompts that go with them.
import { has_error } from './result_box.js';

export const ResultCopiedAlert = 'Result copied to clipboard!';
export const ResultCopyPrompt = 'Copy this result:';
export const ShareCopiedAlert = 'Copied! Paste it in WhatsApp, Telegram, or any messaging app.';
export const ShareCopyPrompt = 'Copy this message and send to family:';

function finding_lines(findings) {
  return (findings ?? []).map((finding) => `• ${finding}`).join('\n');
}

function risk_line(result, safe_state, unsafe_state) {
  return `Risk: ${result.risk_score}/100 (${result.safe ? safe_state : unsafe_state})\n`;
}

// path: the page's current file path.
export function file_copy_text(path, result) {
  let text =
    '🛡️ Quorvane File Report\n' +
    `File: ${path}\n` +
    risk_line(result, 'SAFE', 'DANGER') +
    finding_lines(result.findings);
  if (result.file_hash) text += `\nSHA-256: ${result.file_hash}`;
  return text;
}

export function message_copy_text(result) {
  return (
    '🛡️ Quorvane Message Check\n' +
    risk_line(result, 'SAFE', 'SUSPICIOUS') +
    `${result.verdict}\n` +
    finding_lines(result.findings)
  );
}

// url: the link field's text when the button is pressed.
export function link_copy_text(url, result) {
  return (
    `🛡️ Quorvane Link Check: ${url}\n` +
    risk_line(result, 'SAFE', 'DANGER') +
    finding_lines(result.findings)
  );
}

// The copy text of a file, message or link result, or null when there is nothing to copy.
export function result_copy_text(kind, result, { path, url } = {}) {
  if (!result || has_error(result)) return null;
  if (kind === 'file') return file_copy_text(path, result);
  if (kind === 'message') return message_copy_text(result);
  return link_copy_text(url, result);
}

export function conversation_copy_text(result) {
  if (!result || has_error(result)) return null;
  let text =
    '🛡️ Quorvane Conversation Consistency Check\n' +
    `Messages analyzed: ${result.messages_parsed}\n` +
    `Risk: ${result.risk_score}/100 (${result.safe ? 'CONSISTENT' : 'CONTRADICTIONS FOUND'})\n\n`;
  const contradictions = result.contradictions ?? [];
  if (contradictions.length > 0) {
    text += `Contradictions:\n${finding_lines(contradictions)}\n\n`;
  }
  return text + result.suggested_action;
}

export function share_email_address(product_home_page) {
  const subject = 'Protect yourself — free security tool by Quorvane';
  const body =
    "Hi! I'm using this free app called Quorvane that checks files, links, messages, and photos " +
    "for scams and malware. It's private (nothing leaves your computer) and only 2MB." +
    '\n\n' +
    `Download it here: ${product_home_page}` +
    '\n\n' +
    "It's free during beta. Install it and forward me any suspicious messages so I can check " +
    'them for you!' +
    '\n\n' +
    '— Sent from Quorvane';
  return `mailto:?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}

export function share_message_text(product_home_page) {
  return (
    '🛡️ Quorvane — Free AI security for your PC. Checks files, links, messages & photos for ' +
    `scams. Private (runs 100% on your device). Download: ${product_home_page}`
  );
}
