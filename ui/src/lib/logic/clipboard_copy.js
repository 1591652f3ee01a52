// Writing a text to the clipboard with its alert, and the prompt that lets the user copy it by
// hand when the clipboard refuses, so the text is never lost.

// page: {clipboard, alert, prompt}, the window's (tests hand their own).
export async function copy_with_fallback(page, text, copied_alert, fallback_prompt) {
  try {
    await page.clipboard.writeText(text);
  } catch {
    page.prompt(fallback_prompt, text);
    return;
  }
  page.alert(copied_alert);
}
