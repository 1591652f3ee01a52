// Which devices the page treats as mobile: they get no drag-and-drop subscription.
const MobileUserAgent = /Android|iPhone|iPad|iPod|IEMobile|Mobile/i;

// fine_pointer: whether the media query "(pointer: fine)" matches.
export function is_mobile_agent({ user_agent, max_touch_points, fine_pointer }) {
  return MobileUserAgent.test(user_agent) || (max_touch_points > 1 && !fine_pointer);
}
