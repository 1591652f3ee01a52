// The page's side of the window's bridge: commands, events and the drag-and-drop events.
const bridge = () => window.__QUORVANE__;

export function invoke(command, args = {}) {
  return bridge().invoke(command, args);
}

// Resolves to a function that ends the subscription.
export function listen(event, handler) {
  return bridge().listen(event, handler);
}

// One handler for the four drag kinds: {kind: 'enter' | 'over' | 'drop' | 'leave', paths, position}.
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
