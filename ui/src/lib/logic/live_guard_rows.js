// How one entry of the Live Guard log is drawn: its file name and, for a suspicious file, the
// reason shown at the right.

// The part after the last slash or backslash, so a path from either kind of system reads right.
export function file_name(path) {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(cut + 1);
}

// Only suspicious rows give a reason: the threat, else the first finding, else the score.
export function suspicious_reason(entry) {
  if (entry.status !== 'suspicious') return null;
  return entry.threat || entry.findings?.[0] || `risk ${entry.riskScore}`;
}
