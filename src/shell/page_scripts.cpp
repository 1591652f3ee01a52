/*
 * Builds the two scripts the shell injects into its pages: the bridge, with the invoke key spliced
 * in, and the link handler, returned as written. The bridge sends each invoke as a POST to /ipc,
 * with the key, the command and two one-shot callback ids in headers. It falls back to the web
 * view's message handler only when the fetch itself fails. Replies, and later events, come back by
 * callback id through run_callback. The link handler calls the bridge's invoke, so it does its
 * work only on a page where the bridge has already defined window.__QUORVANE__.
 */
#include "shell/page_scripts.h"

namespace shell {

namespace {

// @KEY@ is replaced by the invoke key; Z85 has no quote or backslash, so it stands in a
// string literal as it is.
constexpr std::string_view BridgeTemplate = R"js((() => {
  if (location.origin !== 'quorvane://localhost' || window.__QUORVANE__) return;
  const key = '@KEY@';
  const post = window.fetch.bind(window);
  const callbacks = new Map();
  let next_id = 1;
  const register = (fn, once) => {
    const id = next_id++;
    callbacks.set(id, { fn, once });
    return id;
  };
  const run_callback = (id, value) => {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(value);
  };
  const by_message = (cmd, body, ok, err) =>
    window.webkit.messageHandlers.quorvane
      .postMessage({ cmd, body, callback: ok, error: err, key })
      .then((reply) => run_callback(ok, JSON.parse(reply)),
            (error) => run_callback(err, error.message));
  const invoke = (cmd, args = {}) => new Promise((resolve, reject) => {
    let ok = 0, err = 0;
    ok = register((value) => { callbacks.delete(err); resolve(value); }, true);
    err = register((error) => { callbacks.delete(ok); reject(error); }, true);
    // A text body: the web view cannot read a Blob body of a request to its own scheme.
    const body = JSON.stringify(args);
    post('/ipc', {
      method: 'POST',
      body,
      headers: {
        'Content-Type': 'application/json',
        'Quorvane-Invoke-Key': key,
        'Quorvane-Command': encodeURIComponent(cmd),
        'Quorvane-Callback': String(ok),
        'Quorvane-Error': String(err),
      },
    }).then(
      (response) => response.text().then((text) => {
        const id = Number(response.headers.get('Quorvane-Callback'));
        if (id === ok || id === err) run_callback(id, JSON.parse(text));
        else run_callback(err, text);  // refused before any command ran
      }),
      () => by_message(cmd, body, ok, err));
  });
  const unlisten = (event, id) => invoke('plugin:event|unlisten', { event, eventId: id });
  const listen = (event, handler) => {
    const callback = register(handler, false);
    return invoke('plugin:event|listen', { event, target: 'main', handler: callback })
      .then((id) => () => { callbacks.delete(callback); return unlisten(event, id); });
  };
  // A batch of events as one JSON text of [callback, value] pairs.
  const run_callbacks = (batch) => {
    for (const [id, value] of JSON.parse(batch)) {
      try { run_callback(id, value); } catch (error) { console.error(error); }
    }
  };
  Object.defineProperty(window, '__QUORVANE_IPC__', {
    value: Object.freeze({ run_callback, run_callbacks }),
  });
  Object.defineProperty(window, '__QUORVANE__', {
    value: Object.freeze({ invoke, listen, unlisten }),
  });
})();
)js";

// Takes only primary-button clicks on links that would open elsewhere (target _blank, Ctrl or
// Shift) and lead off the page's origin. The listener is registered for the capture phase, so it
// sees the click before handlers on the link itself. Example: a plain click on a link to another
// site, with no target, is left to the web view's navigation policy.
constexpr std::string_view LinkHandler = R"js((() => {
  if (location.origin !== 'quorvane://localhost') return;
  document.addEventListener('click', (event) => {
    if (event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    const url = new URL(link.href, location.href);
    if (url.origin === location.origin) return;
    // Every address goes to the opener, whose scope decides; WebKit would drop some silently.
    event.preventDefault();
    window.__QUORVANE__.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  }, true);
})();
)js";

}  // namespace

std::string bridge_script(std::string_view invoke_key) {
  std::string script(BridgeTemplate);
  constexpr std::string_view marker = "@KEY@";
  // The template holds the marker exactly once, so replacing the first match fills in the key; the
  // key's text goes in verbatim, with no escaping.
  script.replace(script.find(marker), marker.size(), invoke_key);
  return script;
}

// Unlike the bridge it carries no key, so every page gets the same text.
std::string link_handler_script() { return std::string(LinkHandler); }

}  // namespace shell
