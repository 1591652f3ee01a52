import { expect, test } from 'vitest';
import { hash_lookup_url } from './hash_lookup.js';

test('the lookup address is https on the host, ending in /gui/file/ and the hash', () => {
  const hash = 'a'.repeat(32) + '0123456789abcdef'.repeat(2);
  expect(hash_lookup_url('lookup.example.com', hash)).toBe(`https://lookup.example.com/gui/file/${hash}`);
});

test('a hash that is not plain hexadecimal cannot change the address', () => {
  expect(hash_lookup_url('lookup.example.com', '../x?y#z')).toBe('https://lookup.example.com/gui/file/..%2Fx%3Fy%23z');
});
