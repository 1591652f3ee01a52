// How a history entry is shown: the Home tab's "Last scan" card and the Settings list.
import { traffic_light_colour, traffic_light_emoji } from './traffic_light.js';

// The newest entry is the last one of the history as the back end sends it.
export function newest_entry(history_list) {
  return history_list.length > 0 ? history_list[history_list.length - 1] : null;
}

export function history_score_text(entry) {
  return `${entry.risk_score}/100`;
}

// The score's text colour follows the traffic-light bands.
export function history_score_colour(entry) {
  return traffic_light_colour(entry.risk_score);
}

export function history_score_emoji(entry) {
  return traffic_light_emoji(entry.risk_score);
}
