// A component's markup as the server renderer draws it, without the renderer's comment markers
// and the scoped-style classes, so tests can hold it against plain HTML.
import { render } from 'svelte/server';

export function markup_of(component, props) {
  return render(component, { props })
    .body.replace(/<!--[^>]*-->/g, '')
    .replace(/ class="svelte-[a-z0-9]+"/g, '')
    .replace(/ svelte-[a-z0-9]+/g, '');
}
