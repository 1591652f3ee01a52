// The results and the Live Guard panel of the scanning tabs as the server renderer draws them.
import { describe, expect, test } from 'vitest';
import FileResult from './FileResult.svelte';
import FolderResult from './FolderResult.svelte';
import LiveGuardPanel from './LiveGuardPanel.svelte';
import PhotoResult from './PhotoResult.svelte';
import { PageState } from '../page_state.svelte.js';
import { markup_of } from '../testing/markup.js';

const Hash = '0123456789abcdef'.repeat(4);

function file_result(result) {
  const page = new PageState();
  page.file_path = '/home/me/a.exe';
  page.file_result = result;
  return markup_of(FileResult, { page });
}

describe('FileResult', () => {
  test('a safe file with risk 45 shows the amber strip in a green box', () => {
    const markup = file_result({ safe: true, risk_score: 45, findings: ['Macro-free document'], file_hash: Hash, error: null });
    expect(markup).toMatch(/^<div class="result safe">/);
    expect(markup).toContain('style="background: #ca8a04;"');
    expect(markup).toContain('>CAUTION</span>');
    expect(markup).toContain('<h3>✅ This File Looks Safe</h3>');
    expect(markup).toContain('Risk score: 45/100');
    expect(markup).toContain('No strong threats were detected in the parts we can check.');
    expect(markup).toContain('<li>Macro-free document</li>');
    expect(markup).not.toContain('What we found:');
  });

  test('a threat shows its threat, the findings under their label and the advice', () => {
    const markup = file_result({ safe: false, risk_score: 85, threat: 'Executable disguised', findings: ['Double extension'], file_hash: null, error: null });
    expect(markup).toMatch(/^<div class="result threat">/);
    expect(markup).toContain('>DANGER</span>');
    expect(markup).toContain('<h3>🚨 Threat Detected — Do Not Open</h3>');
    expect(markup).toContain('Executable disguised');
    expect(markup).toContain('<strong>What we found:</strong>');
    expect(markup).toContain('<li>Double extension</li>');
    expect(markup).toContain('Delete the file and empty your Recycle Bin.');
    expect(markup).not.toContain('SHA-256 Hash:');
    expect(markup).toContain('📋 Copy Result</button>');
  });

  test('a hash shows in its panel with the lookup link that opens outside the page', () => {
    const markup = file_result({ safe: false, risk_score: 70, threat: 't', findings: [], file_hash: Hash, error: null });
    expect(markup).toContain('<strong>SHA-256 Hash:</strong>');
    expect(markup).toContain(`<code class="file-hash">${Hash}</code>`);
    expect(markup).toContain(
      `<a class="hash-lookup" href="https://lookup.example.com/gui/file/${Hash}" target="_blank" rel="noopener">🔍 Look up on VirusTotal</a>`
    );
    expect(markup).not.toContain('What we found:');
  });

  test('an error shows only the error box', () => {
    expect(file_result({ error: 'Scan failed' })).toBe('<div class="result threat"><p class="error-box">⚠️ Scan failed</p></div>');
  });
});

describe('FolderResult', () => {
  test.each([
    [{ files_checked: 0, dangerous_files: [], results: [], error: null }, 'result safe', '✅ Folder Looks Clean', 'Files scanned: 0'],
    [{ files_checked: 7, dangerous_files: ['/d/a.exe', '/d/b.scr'], results: [{}], error: null }, 'result threat', '🚨 Threats Found in Folder', 'Files scanned: 7']
  ])('%o', (result, box, heading, count) => {
    const markup = markup_of(FolderResult, { result });
    expect(markup).toMatch(new RegExp(`^<div class="${box}">`));
    expect(markup).toContain(`<h3>${heading}</h3>`);
    expect(markup).toContain(count);
    expect(markup).not.toContain('traffic-light');
    expect(markup).not.toContain('Copy');
    if (result.dangerous_files.length > 0) {
      expect(markup).toContain('<strong>Dangerous files:</strong>');
      expect(markup).toContain('<li>/d/a.exe</li><li>/d/b.scr</li>');
      expect(markup).toContain('Delete the flagged files and empty your Recycle Bin.');
    } else {
      expect(markup).not.toContain('Dangerous files:');
    }
  });

  test('the no-folder record shows its error in a safe box', () => {
    const result = { files_checked: 0, dangerous_files: [], results: [], error: 'Could not find a Downloads or Documents folder on this device.' };
    expect(markup_of(FolderResult, { result })).toBe(
      '<div class="result safe"><p class="error-box">⚠️ Could not find a Downloads or Documents folder on this device.</p></div>'
    );
  });
});

describe('PhotoResult', () => {
  const base = { verdict: 'No generator traces found', confidence: 60, signals: [], note: 'Metadata can be removed.', error: null };

  test.each([
    [{ ...base, real: true, ml_used: false, fake_probability: null }, 'result safe', 'LIKELY REAL', '✅ Likely Real',
      '<p class="photo-badge" id="photo-badge">ℹ️ Metadata screening only (AI model not installed)</p>'],
    [{ ...base, real: false, ml_used: true, fake_probability: 0.876, signals: ['C2PA AI marker'] }, 'result threat', 'LIKELY AI',
      '🚨 Likely AI-Generated', '<p class="photo-badge ml" id="photo-badge">🧠 Pixel-level AI model active — 88% deepfake probability</p>']
  ])('%o', (result, box, label, heading, badge) => {
    const markup = markup_of(PhotoResult, { result });
    expect(markup).toMatch(new RegExp(`^<div class="${box}">`));
    expect(markup).toContain(`>${label}</span>`);
    expect(markup).toContain(`<h3>${heading}</h3>`);
    expect(markup).toContain(badge);
    expect(markup).toContain('No generator traces found');
    expect(markup).toContain('Confidence: 60%');
    expect(markup).toContain('ⓘ Metadata can be removed.');
    expect(markup.includes('<strong>Signals:</strong>')).toBe(result.signals.length > 0);
  });
});

describe('LiveGuardPanel', () => {
  test('stopped, with no folder chosen and nothing logged', () => {
    const markup = markup_of(LiveGuardPanel, { page: new PageState(), liveGuard: { log: [] } });
    expect(markup).toContain('<h3>🛰️ Live Guard</h3>');
    expect(markup).toMatch(/<button class="lg-toggle" id="lg-toggle">\s*▶ Start auto-scanning\s*<\/button>/);
    expect(markup).toContain(
      "Uses your operating system's native file events (not a poll) to scan each new file the moment it lands in a folder — handy for Downloads. Nothing leaves your device."
    );
    expect(markup).toContain('Start Live Guard automatically when Quorvane launches');
    expect(markup).toContain('📂 Choose folder…</button>');
    expect(markup).toContain('>Defaults to your Downloads folder</span>');
    expect(markup).not.toContain('lg-status');
    expect(markup).not.toContain('lg-row');
  });

  test('running, with an error and one row of each status', () => {
    const page = new PageState();
    page.live_guard_running = true;
    page.live_guard_folder = '/home/me/Downloads';
    page.live_guard_error = 'No live guard is currently running.';
    page.auto_start_live_guard = true;
    const log = [
      { path: '/home/me/Downloads/bad\\xE9.exe', status: 'suspicious', riskScore: 0, threat: null, findings: [] },
      { path: '/home/me/Downloads/ok.txt', status: 'clean', riskScore: 0, threat: null, findings: [] },
      { path: '/home/me/Downloads/new.zip', status: 'scanning', riskScore: 0 }
    ];
    const markup = markup_of(LiveGuardPanel, { page, liveGuard: { log } });
    expect(markup).toMatch(/<button class="lg-toggle on" id="lg-toggle">\s*⏸ Stop watching\s*<\/button>/);
    expect(markup).toContain('<input type="checkbox" id="lg-auto-start" checked');
    expect(markup).toContain('<p class="lg-error" id="lg-error">⚠️ No live guard is currently running.</p>');
    expect(markup).toContain(
      '<p class="lg-status" id="lg-status">🟢 Watching <strong>/home/me/Downloads</strong> — new files are scanned automatically.</p>'
    );
    const rows = [...markup.matchAll(/<div class="lg-row ([a-z]+)">(.*?)<\/div>/g)].map((m) => [m[1], m[2].trim()]);
    expect(rows).toEqual([
      ['bad', '<span class="lg-icon">🚨</span> <span class="lg-name" title="/home/me/Downloads/bad\\xE9.exe">bad\\xE9.exe</span> <span class="lg-reason">risk 0</span>'],
      ['ok', '<span class="lg-icon">🟢</span> <span class="lg-name" title="/home/me/Downloads/ok.txt">ok.txt</span>'],
      ['pending', '<span class="lg-icon">⏳</span> <span class="lg-name" title="/home/me/Downloads/new.zip">new.zip</span>']
    ]);
  });
});
