// The page's side of the window's bridge: commands, events, the drag-and-drop events, the
// file chooser and the desktop's handler for addresses that leave the page. The operations of
// the page take this module as their `bridge`, so tests can hand them another.
const bridge = () => window.__QUORVANE__;

export function invoke(command, args = {}) {
  return bridge().invoke(command, args);
}

// Resolves to a function that ends the subscription.
export function listen(event, handler) {
  return bridge().listen(event, handler);
}

// One handler for the four drag kinds: {kind: 'enter' | 'over' | 'drop' | 'leave', paths, position}.
// The four subscriptions are made one after another.
export async function on_drag_drop(handler) {
  const kinds = ['enter', 'over', 'drop', 'leave'];
  const ends = [];
  for (const kind of kinds) {
    ends.push(
      await listen(`quorvane://drag-${kind}`, (event) =>
        handler({ kind, paths: event.payload?.paths ?? [], position: event.payload?.position })
      )
    );
  }
  return () => ends.forEach((end) => end());
}

// The file or folder chooser: options {title, multiple, directory, filters: [{name, extensions}]};
// resolves to the chosen path (a list when multiple), or null when the user cancels.
export function open_dialog(options) {
  return invoke('plugin:dialog|open', { options });
}

// An https or mailto address opens in the desktop's handler, never inside the window.
export function open_outside(url) {
  return invoke('plugin:opener|open_url', { url });
}
