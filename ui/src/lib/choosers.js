// The native choosers these tabs open, and how each one's answer is read.

export const AnyFile = { multiple: false, directory: false, filters: [{ name: 'All Files', extensions: ['*'] }] };
export const Images = {
  multiple: false,
  directory: false,
  filters: [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'webp'] }]
};
export const OneFolder = { multiple: false, directory: true };

// The chosen path, or null when the user cancels or the chooser fails (which writes the
// caller's console line and the error).
export async function choose_path(bridge, options, failure_line) {
  try {
    const chosen = await bridge.open_dialog(options);
    return typeof chosen === 'string' && chosen !== '' ? chosen : null;
  } catch (error) {
    console.error(failure_line, error);
    return null;
  }
}
