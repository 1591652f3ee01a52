// The numbers of the photo result that the page composes itself.

// The classifier's deepfake probability as a whole percentage; no probability counts as 0.
export function deepfake_percent(fake_probability) {
  return Math.round((fake_probability ?? 0) * 100);
}
