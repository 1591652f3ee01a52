// How one entry of the Live Guard log is drawn: its file name and, for a suspicious file, the
// reason shown at the right.

// The part after the last slash. A path text never separates folders by a backslash: it uses
// backslashes for its escapes, \xE9 for a byte that is not UTF-8 and \\ for a backslash.
export function file_name(path) {
  return path.slice(path.lastIndexOf('/') + 1);
}

// Only suspicious rows give a reason: the threat, else the first finding, else the score.
export function suspicious_reason(entry) {
  if (entry.status !== 'suspicious') return null;
  return entry.threat || entry.findings?.[0] || `risk ${entry.riskScore}`;
}
