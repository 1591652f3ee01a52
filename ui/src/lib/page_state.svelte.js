// Everything the page keeps, with its initial value. The page component owns one PageState and
// hands it to the tabs, so inputs and results survive switching tabs.
export class PageState {
  active_tab = $state('home');
  // A long check is running: every check button is disabled and shows its busy label.
  busy = $state(false);
  drop_overlay_visible = $state(false);

  update_available = $state(false);
  offered_version = $state('');
  upgrade_url = $state('');

  history_list = $state([]);
  last_scan = $state(null);

  // Scan a File; a drop sets the file path too.
  file_path = $state(null);
  file_result = $state(null);
  // The folder scan and the Downloads scan.
  folder_result = $state(null);

  photo_path = $state(null);
  photo_result = $state(null);
  model_status = $state(null);
  installing = $state(false);
  install_message = $state('');

  // The Live Guard panel's view, not the back end's: see the liveGuard store.
  live_guard_running = $state(false);
  live_guard_folder = $state('');
  live_guard_error = $state('');
  auto_start_live_guard = $state(false);

  link_text = $state('');
  link_result = $state(null);
  message_text = $state('');
  message_result = $state(null);
  conversation_text = $state('');
  conversation_result = $state(null);
  password_text = $state('');
  password_result = $state(null);

  generator_length = $state(16);
  generator_symbols = $state(true);
  generated_password = $state('');

  scheduled_scan = $state(false);
  // The repeating timer of the scheduled scan while its box is checked; never drawn.
  scheduled_scan_timer = null;
}
