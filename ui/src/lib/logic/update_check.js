// The update check: one request for the newest version's manifest, whether the offered version
// is newer, and where the upgrade button may point.

// A part that is not plain decimal digits reads as NaN, which compares as neither greater nor
// equal, so it never makes a version newer.
function version_parts(version) {
  return version.split('.').map((part) => (/^[0-9]+$/.test(part) ? Number(part) : NaN));
}

export function is_newer_version(offered, running) {
  const [major, minor, patch] = version_parts(offered);
  const [running_major, running_minor, running_patch] = version_parts(running);
  if (major > running_major) return true;
  if (major !== running_major) return false;
  if (minor > running_minor) return true;
  if (minor !== running_minor) return false;
  return patch > running_patch;
}

export function is_allowed_update_url(text, update_hosts) {
  let url;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  return (
    url.protocol === 'https:' &&
    (url.port === '' || url.port === '443') &&
    url.username === '' &&
    url.password === '' &&
    update_hosts.includes(url.hostname.toLowerCase())
  );
}

// What the banner offers: {offered_version, upgrade_url}, or null when there is nothing newer or
// anything went wrong (a failed request, a policy block, a body that is not JSON).
export async function check_for_update({
  fetch,
  now,
  update_manifest_url,
  running_version,
  update_hosts,
  product_home_page
}) {
  try {
    const response = await fetch(`${update_manifest_url}?t=${now()}`);
    if (!response.ok) return null;
    const manifest = await response.json();
    const version = manifest?.version;
    if (version === undefined || version === null || version === '') return null;
    const offered_version = String(version);
    if (offered_version === running_version) return null;
    if (!is_newer_version(offered_version, running_version)) return null;
    const candidate = manifest.url ? String(manifest.url) : product_home_page;
    const upgrade_url = is_allowed_update_url(candidate, update_hosts)
      ? candidate
      : product_home_page;
    return { offered_version, upgrade_url };
  } catch {
    return null;
  }
}
