import adapter from '@sveltejs/adapter-static';

// The CMake build names the output folder; a plain `npm run build` writes ./build.
const output = process.env.QUORVANE_UI_OUT || 'build';

export default {
  kit: {
    adapter: adapter({ pages: output, assets: output, fallback: undefined, strict: true }),
    // Every asset is served from the executable under the page's own origin.
    paths: { relative: false }
  }
};
