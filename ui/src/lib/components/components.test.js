// The shared components as the server renderer draws them: the markup a tab gets from them.
import { render } from 'svelte/server';
import { createRawSnippet } from 'svelte';
import { describe, expect, test } from 'vitest';
import HistoryEntry from './HistoryEntry.svelte';
import ResultBox from './ResultBox.svelte';
import TrafficLight from './TrafficLight.svelte';
import UpdateBanner from './UpdateBanner.svelte';

// The rendered markup without the renderer's comment markers and the scoped-style classes.
const html = (component, props) =>
  render(component, { props })
    .body.replace(/<!--[^>]*-->/g, '')
    .replace(/ class="svelte-[a-z0-9]+"/g, '')
    .replace(/ svelte-[a-z0-9]+/g, '');
const verdict = createRawSnippet(() => ({ render: () => '<h3>verdict</h3>' }));

describe('ResultBox', () => {
  test.each([
    ['file', { safe: true, risk_score: 45 }, '<div class="result safe"><h3>verdict</h3></div>'],
    ['link', { safe: false, risk_score: 70 }, '<div class="result threat"><h3>verdict</h3></div>'],
    ['file', { error: 'Scan failed' }, '<div class="result threat"><p class="error-box">⚠️ Scan failed</p></div>'],
    ['folder', { error: 'Could not scan Downloads folder' },
      '<div class="result safe"><p class="error-box">⚠️ Could not scan Downloads folder</p></div>'],
    ['photo', { real: true }, '<div class="result safe"><h3>verdict</h3></div>']
  ])('a %s result %o', (kind, result, markup) => {
    expect(html(ResultBox, { kind, result, children: verdict })).toBe(markup);
  });
});

describe('TrafficLight', () => {
  test.each([
    [{ kind: 'file', risk_score: 45 }, '#ca8a04', '🟡', 'CAUTION'],
    [{ kind: 'conversation', risk_score: 10 }, '#15803d', '🟢', 'CONSISTENT'],
    [{ kind: 'message', risk_score: 60 }, '#dc2626', '🔴', 'SCAM LIKELY'],
    [{ kind: 'photo', real: false }, '#dc2626', '🔴', 'LIKELY AI']
  ])('%o', (props, colour, emoji, label) => {
    const markup = html(TrafficLight, props);
    expect(markup).toContain(`class="traffic-light" style="background: ${colour};"`);
    expect(markup).toContain(`>${emoji}</span>`);
    expect(markup).toContain(`>${label}</span>`);
  });
});

describe('HistoryEntry', () => {
  const entry = { timestamp: 1765000000, type: 'url', target: 'http://x.example', risk_score: 35 };

  test('the Home card puts the emoji before the score', () => {
    const markup = html(HistoryEntry, { entry, show_emoji: true });
    expect(markup).toContain('<span class="history-type">url</span>');
    expect(markup).toContain('<span class="history-target" title="http://x.example">http://x.example</span>');
    expect(markup).toMatch(/<span class="history-score" style="color: #ca8a04;">\s*🟡 35\/100\s*<\/span>/);
    expect(markup).not.toContain('history-timestamp');
  });

  test('the Settings row shows the timestamp as stored', () => {
    const markup = html(HistoryEntry, { entry, show_timestamp: true });
    expect(markup).toContain('<span class="history-timestamp">1765000000</span>');
    expect(markup).toMatch(/style="color: #ca8a04;">\s*35\/100\s*<\/span>/);
  });
});

test('UpdateBanner offers the version and the upgrade button', () => {
  const markup = html(UpdateBanner, { offered_version: '0.10.0', onupgrade: () => {} });
  expect(markup).toContain('<span>🆕</span>');
  expect(markup).toContain('<strong>New version 0.10.0 available!</strong>');
  expect(markup).toContain('⬇️ Download &amp; Upgrade Now</button>');
});
