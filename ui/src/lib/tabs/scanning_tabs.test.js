// The scanning tabs' own markup as the server renderer draws it: labels by state, and the
// texts that no result box holds.
import { describe, expect, test } from 'vitest';
import Deepfake from './Deepfake.svelte';
import Home from './Home.svelte';
import Scanner from './Scanner.svelte';
import { PageState } from '../page_state.svelte.js';
import { markup_of } from '../testing/markup.js';

// Runs of white space read as one space, as the page shows them.
const html = (component, props) => markup_of(component, props).replace(/\s+/g, ' ');
const liveGuard = { log: [] };

describe('Scanner', () => {
  test.each([
    [false, '📂 Choose File to Scan', ''],
    [true, '⏳ Scanning...', ' disabled=""']
  ])('busy %s', (busy, label, disabled) => {
    const page = new PageState();
    page.busy = busy;
    const markup = html(Scanner, { page, liveGuard });
    expect(markup).toContain(`id="scan-file"${disabled}>${label}</button>`);
    expect(markup).toContain(`id="scan-folder"${disabled}>📁 Scan Whole Folder</button>`);
    expect(markup).toContain(`id="quick-scan"${disabled}>⚡ Quick Scan Downloads</button>`);
    expect(markup).not.toMatch(/id="lg-toggle" disabled/);
    expect(markup).toContain('Not sure if a downloaded file is safe? Scan it before you open it.');
    expect(markup).toContain('<li>Choose the file you want to check (e.g. from your Downloads folder).</li>');
  });

  test('the checked file shows under the Live Guard panel', () => {
    const page = new PageState();
    page.file_path = '/home/me/a.exe';
    const markup = html(Scanner, { page, liveGuard });
    expect(markup).toContain('<p class="checking"><strong>Checking:</strong> <span id="file-path">/home/me/a.exe</span></p>');
    expect(markup.indexOf('id="live-guard"')).toBeLessThan(markup.indexOf('class="checking"'));
  });
});

describe('Deepfake', () => {
  test.each([
    ['no status yet', null, false, '🧠 Enable the AI Deepfake Model (free, one-time)', ''],
    ['installing', { ready: false }, true, '⏳ Installing (downloading ~343 MB)…', ' disabled=""']
  ])('%s shows the install button', (_, status, installing, label, disabled) => {
    const page = new PageState();
    page.model_status = status;
    page.installing = installing;
    const markup = html(Deepfake, { page, liveGuard });
    expect(markup).toContain('<span class="colour-emoji">⚪</span> AI model not installed — currently using metadata screening only.');
    expect(markup).toContain(`id="install-model"${disabled}>${label}</button>`);
  });

  test('a ready classifier shows the ready text and no button; a busy page the busy label', () => {
    const page = new PageState();
    page.model_status = { ready: true };
    page.busy = true;
    page.install_message = '✅ AI model installed and verified. Pixel-level deepfake detection is now active.';
    const markup = html(Deepfake, { page, liveGuard });
    expect(markup).toContain('🟢 AI deepfake model is <strong>installed &amp; verified</strong>. Checks use real pixel analysis.');
    expect(markup).not.toContain('install-model');
    expect(markup).toContain('id="install-message">✅ AI model installed and verified.');
    expect(markup).toContain('id="check-photo" disabled="">⏳ Analyzing...</button>');
  });
});

describe('Home', () => {
  test('the last-scan card shows only with a last scan', () => {
    const page = new PageState();
    expect(html(Home, { page, liveGuard })).not.toContain('last-scan');
    page.last_scan = { timestamp: 1, type: 'url', target: 'http://x.example', risk_score: 80 };
    expect(html(Home, { page, liveGuard })).toContain('<strong>Last scan:</strong>');
  });

  test('the share section offers both ways and the roadmap note', () => {
    const markup = html(Home, { page: new PageState(), liveGuard });
    expect(markup).toContain('id="share-email">📧 Send by Email</button>');
    expect(markup).toContain('id="share-copy">📋 Copy Link for WhatsApp / Telegram</button>');
    expect(markup).toContain('Share Quorvane with family members so they can protect themselves too.');
    expect(markup).toContain('ℹ️ Family monitoring (see alerts from their devices) is on our roadmap — requires a free cloud account.');
  });
});
