import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vite';

export default defineConfig({
  plugins: [sveltekit()],
  // The page's style and chunks stay separate files; nothing is inlined as a data URL.
  build: { assetsInlineLimit: 0 }
});
