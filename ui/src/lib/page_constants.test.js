import { expect, test } from 'vitest';
import { product_home_page, update_hosts, update_manifest_url } from './page_constants.js';

// The tests' own build settings (vite.config.js).
test('the manifest is asked from the first update host', () => {
  expect(update_hosts).toEqual(['updates.example.com', 'www.example.org', 'mirror.example.net']);
  expect(update_manifest_url).toBe('https://updates.example.com/update.json');
  expect(product_home_page).toBe('https://updates.example.com');
});
