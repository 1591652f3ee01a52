// What a check shows and logs when its command is rejected by the bridge or the back end.

// The local result's error text, by kind of check.
export const FailedCallTexts = {
  file: 'Scan failed',
  photo: 'Analysis failed',
  link: 'Check failed',
  message: 'Check failed',
  conversation: 'Check failed',
  password: 'Check failed',
  downloads: 'Could not scan Downloads folder'
};

// The console line written before the error, by kind of check.
export const FailedCallConsoleLines = {
  file: 'Error scanning file:',
  photo: 'Error analyzing image:',
  link: 'Error checking URL:',
  message: 'Error checking message:',
  conversation: 'Consistency check failed:',
  password: 'Error checking password:',
  downloads: 'Quick scan failed:',
  folder: 'Folder scan failed:'
};

// Logs the failure and gives the local result to keep: {error}, or null for a folder scan,
// which keeps no result.
export function failed_call_result(kind, error, log = console) {
  log.error(FailedCallConsoleLines[kind], error);
  const text = FailedCallTexts[kind];
  return text === undefined ? null : { error: text };
}

// The text a rejection carries: the back end rejects with its message, the bridge may reject
// with an Error.
export function failure_text(error) {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
