import { describe, expect, test } from 'vitest';
import { check_for_update, is_allowed_update_url, is_newer_version } from './update_check.js';

const Hosts = ['updates.example.com', 'www.example.org', 'mirror.example.net'];
const HomePage = 'https://updates.example.com';

describe('is_newer_version against 0.9.0', () => {
  test.each([
    ['0.10.0', true],
    ['0.9.1', true],
    ['1.0', true],
    ['1.0.0', true],
    ['2', true],
    ['0.9.0', false],
    ['0.9', false],
    ['0.8.9', false],
    ['0.8.10', false],
    ['0.9.0-beta', false],
    ['0.9.x', false],
    ['x.10.0', false],
    ['', false],
    ['0..1', false],
    ['0.9.1.7', true]
  ])('%s is newer: %s', (offered, newer) => {
    expect(is_newer_version(offered, '0.9.0')).toBe(newer);
  });
});

describe('is_allowed_update_url', () => {
  test.each([
    ['https://updates.example.com/download', true],
    ['https://www.example.org:443/get', true],
    ['https://WWW.Example.ORG/get', true],
    ['https://mirror.example.net', true],
    ['http://updates.example.com/download', false],
    ['https://updates.example.com:8443/download', false],
    ['https://user@updates.example.com/download', false],
    ['https://user:secret@updates.example.com/', false],
    ['https://:secret@updates.example.com/', false],
    ['https://evil.example.com/download', false],
    ['https://updates.example.com.evil.test/', false],
    ['updates.example.com/download', false],
    ['not a url', false],
    ['', false]
  ])('%s allowed: %s', (url, allowed) => {
    expect(is_allowed_update_url(url, Hosts)).toBe(allowed);
  });
});

describe('check_for_update', () => {
  const Now = 1765000000123;

  function answering(status, body) {
    const asked = [];
    const fetch = async (url) => {
      asked.push(url);
      return {
        ok: status >= 200 && status < 300,
        status,
        json: async () => (typeof body === 'string' ? JSON.parse(body) : body)
      };
    };
    return { fetch, asked };
  }

  function check(fetch) {
    return check_for_update({
      fetch,
      now: () => Now,
      update_manifest_url: 'https://updates.example.com/update.json',
      running_version: '0.9.0',
      update_hosts: Hosts,
      product_home_page: HomePage
    });
  }

  test('asks the manifest once with the current time as t', async () => {
    const { fetch, asked } = answering(200, { version: '0.9.0' });
    await check(fetch);
    expect(asked).toEqual([`https://updates.example.com/update.json?t=${Now}`]);
  });

  test.each([
    ['a newer version with an allowed url', { version: '0.10.0', url: 'https://www.example.org/get' },
      { offered_version: '0.10.0', upgrade_url: 'https://www.example.org/get' }],
    ['a newer version without url', { version: '0.9.1' },
      { offered_version: '0.9.1', upgrade_url: HomePage }],
    ['a newer version with an empty url', { version: '1.0', url: '' },
      { offered_version: '1.0', upgrade_url: HomePage }],
    ['a newer version with an http url', { version: '1.0', url: 'http://updates.example.com/' },
      { offered_version: '1.0', upgrade_url: HomePage }],
    ['a newer version on port 8443', { version: '1.0', url: 'https://updates.example.com:8443/' },
      { offered_version: '1.0', upgrade_url: HomePage }],
    ['a newer version with a user name', { version: '1.0', url: 'https://me@updates.example.com/' },
      { offered_version: '1.0', upgrade_url: HomePage }],
    ['a newer version on a foreign host', { version: '1.0', url: 'https://evil.example.com/' },
      { offered_version: '1.0', upgrade_url: HomePage }],
    ['a newer version on the second host, port 443',
      { version: '1.0', url: 'https://www.example.org:443/x' },
      { offered_version: '1.0', upgrade_url: 'https://www.example.org:443/x' }],
    ['the running version', { version: '0.9.0', url: 'https://www.example.org/' }, null],
    ['an older version', { version: '0.8.9' }, null],
    ['a shorter equal version', { version: '0.9' }, null],
    ['a pre-release of the running version', { version: '0.9.0-beta' }, null],
    ['an empty version', { version: '' }, null],
    ['no version', { url: 'https://www.example.org/' }, null],
    ['a body that is not an object', [1, 2], null],
    ['a null body', null, null]
  ])('%s', async (_, manifest, expected) => {
    const { fetch } = answering(200, manifest);
    expect(await check(fetch)).toEqual(expected);
  });

  test.each([
    ['a failure status', () => answering(404, { version: '9.9.9' }).fetch],
    ['a body that is not JSON', () => answering(200, '{"version": "9.9').fetch],
    ['a refused request', () => async () => { throw new TypeError('Load failed'); }]
  ])('stays silent on %s', async (_, make_fetch) => {
    expect(await check(make_fetch())).toBeNull();
  });
});
