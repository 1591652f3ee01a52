// Copying a result and sharing the product, from the buttons of the result boxes and the Home
// tab. `ui` is {clipboard, alert, prompt} (the window's unless a test hands its own).
import { copy_with_fallback } from './logic/clipboard_copy.js';
import {
  ResultCopiedAlert,
  ResultCopyPrompt,
  ShareCopiedAlert,
  ShareCopyPrompt,
  conversation_copy_text,
  result_copy_text,
  share_email_address,
  share_message_text
} from './logic/copy_texts.js';
import { product_home_page } from './page_constants.js';

export function window_ui() {
  return {
    clipboard: navigator.clipboard,
    alert: (text) => window.alert(text),
    prompt: (text, value) => window.prompt(text, value)
  };
}

const ResultFields = {
  file: (page) => [page.file_result, { path: page.file_path }],
  message: (page) => [page.message_result, {}],
  link: (page) => [page.link_result, { url: page.link_text }]
};

// kind: 'file', 'message' or 'link'. Nothing happens without a result or with an error.
export async function copy_result(page, kind, ui = window_ui()) {
  const [result, fields] = ResultFields[kind](page);
  const text = result_copy_text(kind, result, fields);
  if (text !== null) await copy_with_fallback(ui, text, ResultCopiedAlert, ResultCopyPrompt);
}

export async function copy_conversation_result(page, ui = window_ui()) {
  const text = conversation_copy_text(page.conversation_result);
  if (text !== null) await copy_with_fallback(ui, text, ResultCopiedAlert, ResultCopyPrompt);
}

export function share_by_email(bridge) {
  return bridge
    .open_outside(share_email_address(product_home_page))
    .catch((error) => console.error('Could not open the e-mail program:', error));
}

export function share_copy_text(ui = window_ui()) {
  return copy_with_fallback(
    ui,
    share_message_text(product_home_page),
    ShareCopiedAlert,
    ShareCopyPrompt
  );
}
