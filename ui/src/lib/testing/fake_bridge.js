// A bridge for the page's tests: it records every call and answers each command with what the
// test gave it (a value, a function of the arguments, or a rejection).
export function fake_bridge(answers = {}) {
  const calls = [];
  const listeners = new Map();
  const bridge = {
    calls,
    listeners,
    invoke(command, args = {}) {
      calls.push({ command, args });
      const answer = answers[command];
      if (answer === undefined) return Promise.reject(`Command ${command} not found`);
      if (answer instanceof Rejection) return Promise.reject(answer.error);
      if (answer === Never) return new Promise(() => {});
      const value = typeof answer === 'function' ? answer(args) : answer;
      return Promise.resolve(value);
    },
    async listen(event, handler) {
      calls.push({ command: 'listen', args: { event } });
      listeners.set(event, handler);
      return () => {
        calls.push({ command: 'unlisten', args: { event } });
        listeners.delete(event);
      };
    },
    async on_drag_drop(handler) {
      for (const kind of ['enter', 'over', 'drop', 'leave']) {
        await bridge.listen(`quorvane://drag-${kind}`, handler);
      }
      return () => {};
    },
    open_outside(url) {
      return bridge.invoke('plugin:opener|open_url', { url });
    },
    open_dialog(options) {
      return bridge.invoke('plugin:dialog|open', { options });
    },
    emit(event, payload) {
      listeners.get(event)?.({ event, payload });
    },
    commands() {
      return calls.map((call) => call.command);
    }
  };
  return bridge;
}

class Rejection {
  constructor(error) {
    this.error = error;
  }
}

export const rejects = (error) => new Rejection(error);

// An answer that never comes.
export const Never = Symbol('never');

// Lets every queued promise reaction run.
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
