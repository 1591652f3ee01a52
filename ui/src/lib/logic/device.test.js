import { expect, test } from 'vitest';
import { is_mobile_agent } from './device.js';

const Desktop =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';

test.each([
  ['a desktop browser', Desktop, 0, true, false],
  ['a desktop with a touch screen and a mouse', Desktop, 10, true, false],
  ['a desktop reporting one touch point without a fine pointer', Desktop, 1, false, false],
  ['a touch-only device', Desktop, 5, false, true],
  ['Android', 'Mozilla/5.0 (Linux; Android 14; Pixel 8)', 0, true, true],
  ['iPhone', 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', 0, true, true],
  ['iPad', 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', 0, true, true],
  ['iPod', 'Mozilla/5.0 (iPod touch; CPU iPhone OS 12_0)', 0, true, true],
  ['IEMobile', 'Mozilla/5.0 (compatible; MSIE 10.0; Windows Phone 8.0; IEMobile/10.0)', 0, true, true],
  ['Mobile in any case', `${Desktop} mobile`, 0, true, true]
])('%s', (_, user_agent, max_touch_points, fine_pointer, mobile) => {
  expect(is_mobile_agent({ user_agent, max_touch_points, fine_pointer })).toBe(mobile);
});
