import { expect, test } from 'vitest';
import { file_name, suspicious_reason } from './live_guard_rows.js';

test.each([
  ['/home/me/Downloads/setup.exe', 'setup.exe'],
  ['/home/me/Downloads/report\\xE9.pdf.exe', 'report\\xE9.pdf.exe'],
  ['/home/me/Downloads/invoice\\xE9.pdf.exe', 'invoice\\xE9.pdf.exe'],
  ['/home/me/back\\\\slash.txt', 'back\\\\slash.txt'],
  ['/home/me/D\\xFF/x\\xFE.exe', 'x\\xFE.exe'],
  ['plain.txt', 'plain.txt'],
  ['/home/me/folder/', '']
])('the file name of %s is %s', (path, name) => {
  expect(file_name(path)).toBe(name);
});

test.each([
  [{ status: 'suspicious', riskScore: 90, threat: 'Trojan', findings: ['x'] }, 'Trojan'],
  [{ status: 'suspicious', riskScore: 90, threat: null, findings: ['Double extension'] }, 'Double extension'],
  [{ status: 'suspicious', riskScore: 0, threat: null, findings: [] }, 'risk 0'],
  [{ status: 'suspicious', riskScore: 100 }, 'risk 100'],
  [{ status: 'clean', riskScore: 5, threat: 'ignored', findings: ['ignored'] }, null],
  [{ status: 'scanning', riskScore: 0 }, null]
])('the reason of %o is %s', (entry, reason) => {
  expect(suspicious_reason(entry)).toBe(reason);
});
