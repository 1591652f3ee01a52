// The address of a file's page on the hash lookup service.

export function hash_lookup_url(host, file_hash) {
  return `https://${host}/gui/file/${encodeURIComponent(file_hash)}`;
}
