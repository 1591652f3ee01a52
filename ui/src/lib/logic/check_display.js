// What the message, conversation and password results compose from their replies: the
// category tags, the contradiction heading and the password's strength colour.

// "advance_fee" is shown as "Advance Fee": the words of a category name are joined by
// underscores, hyphens or blanks.
export function category_label(category) {
  return category
    .split(/[_\-\s]+/)
    .filter((word) => word !== '')
    .map((word) => word[0].toUpperCase() + word.slice(1))
    .join(' ');
}

export function contradiction_heading(count) {
  return `🚨 ${count} contradiction${count === 1 ? '' : 's'} found`;
}

// Bands of the password score from strong to weak, tested in this order; the colours run the
// other way round from the risk bands because a high score is good here.
const StrengthBands = [
  { from: 70, colour: '#15803d', emoji: '✅' },
  { from: 40, colour: '#ca8a04', emoji: '⚠️' },
  { from: -Infinity, colour: '#dc2626', emoji: '🚨' }
];

function strength_band(score) {
  return StrengthBands.find((band) => score >= band.from) ?? StrengthBands.at(-1);
}

export function password_colour(score) {
  return strength_band(score).colour;
}

export function password_emoji(score) {
  return strength_band(score).emoji;
}
