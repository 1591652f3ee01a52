import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vite';

// The CMake build hands the page the same settings it builds the content security policy from,
// so that the page never asks a host the policy blocks.
const Settings = {
  __QUORVANE_VERSION__: 'QUORVANE_VERSION',
  __QUORVANE_UPDATE_HOSTS__: 'QUORVANE_UPDATE_HOSTS',
  __QUORVANE_HOME_PAGE__: 'QUORVANE_HOME_PAGE',
  __QUORVANE_HASH_LOOKUP_HOST__: 'QUORVANE_HASH_LOOKUP_HOST'
};

// The page's tests run against settings of their own, whatever the build's are.
const TestSettings = {
  QUORVANE_VERSION: '0.9.0',
  QUORVANE_UPDATE_HOSTS: 'updates.example.com,www.example.org,mirror.example.net',
  QUORVANE_HOME_PAGE: 'https://updates.example.com',
  QUORVANE_HASH_LOOKUP_HOST: 'lookup.example.com'
};

function build_settings(testing) {
  const defined = {};
  for (const [name, variable] of Object.entries(Settings)) {
    const value = testing ? TestSettings[variable] : process.env[variable];
    if (value === undefined) {
      throw new Error(`${variable} is not set: the page is built by CMake, which hands it over`);
    }
    defined[name] = JSON.stringify(
      variable === 'QUORVANE_UPDATE_HOSTS' ? value.split(',') : value
    );
  }
  return defined;
}

export default defineConfig(({ mode }) => ({
  plugins: [sveltekit()],
  define: build_settings(mode === 'test'),
  // The page has no PostCSS configuration. Naming it inline spares the search for one, whose
  // file look-ups could still be under way as the build's process ended, which then aborted.
  css: { postcss: {} },
  // The page's style and chunks stay separate files; nothing is inlined as a data URL. The
  // bundler's timing report is noise in the project's build output.
  build: { assetsInlineLimit: 0, rolldownOptions: { checks: { pluginTimings: false } } },
  test: { include: ['src/**/*.test.js'], environment: 'node' }
}));
