// The page-wide Live Guard store: the log of the watched folder's files and the subscriptions
// to the two Live Guard events. It takes the bridge ({invoke, listen}) so tests can hand it
// their own.
import { record_scan } from './checks.js';

const MaxLogEntries = 40;

export class LiveGuard {
  // Newest first, at most one entry per path. Entries are replaced, never changed, so the log
  // needs no deep proxy, which a burst of events would otherwise pay for on every insert.
  log = $state.raw([]);
  subscribed = false;
  #bridge;
  #ends = [];
  // Counts the destroys, so a subscription that arrives after one is ended at once.
  #generation = 0;

  constructor(bridge) {
    this.#bridge = bridge;
  }

  // The subscriptions are made once, at the first successful start or restore, and stay until
  // the page ends, so a later start does not subscribe twice.
  async init() {
    if (this.subscribed) return;
    this.subscribed = true;
    const generation = this.#generation;
    const handlers = [
      ['new-file-detected', (payload) => this.#on_new_file(payload)],
      ['auto-scan-result', (payload) => this.#on_scan_result(payload)]
    ];
    try {
      for (const [event, handler] of handlers) {
        const end = await this.#bridge.listen(event, (message) => handler(message.payload));
        // destroy() ran while this subscription was being made: it would outlive the page.
        if (generation !== this.#generation) {
          end();
          return;
        }
        this.#ends.push(end);
      }
    } catch (error) {
      if (generation === this.#generation) this.destroy();
      throw error;
    }
  }

  destroy() {
    for (const end of this.#ends) end();
    this.#ends = [];
    this.subscribed = false;
    this.#generation += 1;
  }

  async startWatch(folder) {
    const watched = await this.#bridge.invoke('start_folder_watch', { folder });
    await this.init();
    return watched;
  }

  stopWatch() {
    return this.#bridge.invoke('stop_folder_watch');
  }

  // A watch kept from an earlier page load: its folder, or null when none runs.
  async restore() {
    const folder = await this.#bridge.invoke('folder_watch_status');
    if (folder) await this.init();
    return folder;
  }

  clear() {
    this.log = [];
  }

  #insert(entry) {
    this.log = [entry, ...this.log.filter((old) => old.path !== entry.path)].slice(
      0,
      MaxLogEntries
    );
  }

  #on_new_file(payload) {
    const path = payload?.path;
    if (!path) return;
    this.#insert({ path, timestamp: new Date(), status: 'scanning', riskScore: 0 });
  }

  #on_scan_result(payload) {
    const path = payload?.path;
    if (!path) return;
    const safe = payload.safe !== false;
    const riskScore = payload.risk_score ?? (safe ? 0 : 100);
    this.#insert({
      path,
      timestamp: new Date(),
      status: safe ? 'clean' : 'suspicious',
      riskScore,
      threat: payload.threat ?? null,
      findings: payload.findings ?? []
    });
    if (!safe) {
      record_scan(this.#bridge, { eventType: 'live-guard', target: path, riskScore, safe: false });
    }
  }
}
