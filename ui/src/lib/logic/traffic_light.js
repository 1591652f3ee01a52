// The traffic-light strip at the top of a result: a band of the risk score (or, for photos,
// of the verdict) gives its colour, emoji and label.

// Rows from high to low, tested in this order.
const RiskBands = [
  { from: 60, colour: '#dc2626', emoji: '🔴' },
  { from: 30, colour: '#ca8a04', emoji: '🟡' },
  { from: -Infinity, colour: '#15803d', emoji: '🟢' }
];
const LowBand = RiskBands.length - 1;

// The labels of each kind of result, from the high band to the low one.
export const TrafficLightLabels = {
  file: ['DANGER', 'CAUTION', 'LOOKS SAFE'],
  link: ['DANGER', 'CAUTION', 'LOOKS SAFE'],
  message: ['SCAM LIKELY', 'SUSPICIOUS', 'LOOKS SAFE'],
  conversation: ['SCAM LIKELY', 'SUSPICIOUS', 'CONSISTENT']
};

// A score that is not a number falls into the low band, as a score below 30 does.
function band_index(risk_score) {
  const index = RiskBands.findIndex((band) => risk_score >= band.from);
  return index < 0 ? LowBand : index;
}

export function traffic_light_colour(risk_score) {
  return RiskBands[band_index(risk_score)].colour;
}

export function traffic_light_emoji(risk_score) {
  return RiskBands[band_index(risk_score)].emoji;
}

// {colour, emoji, label} of a file, link, message or conversation result.
export function traffic_light(kind, risk_score) {
  const index = band_index(risk_score);
  const { colour, emoji } = RiskBands[index];
  return { colour, emoji, label: TrafficLightLabels[kind][index] };
}

export function photo_traffic_light(real) {
  return real === true
    ? { colour: '#15803d', emoji: '🟢', label: 'LIKELY REAL' }
    : { colour: '#dc2626', emoji: '🔴', label: 'LIKELY AI' };
}
