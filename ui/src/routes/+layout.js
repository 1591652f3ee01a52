// The page runs only in the window's web view: it is prerendered as an empty frame and drawn
// on the client.
export const prerender = true;
export const ssr = false;
