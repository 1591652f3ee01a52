// Check a Photo: the classifier installation and the check of a chosen photo.
import { run_check } from './checks.js';
import { Images, choose_path } from './choosers.js';
import { failure_text } from './logic/failed_call.js';

export const InstallStartedMessage =
  'Downloading AI model (~343 MB) and ONNX Runtime… This runs once and is verified by SHA-256.';
export const InstalledMessage =
  '✅ AI model installed and verified. Pixel-level deepfake detection is now active.';
export const not_ready_message = (status) => `Model installed but not ready: ${status?.message}`;
export const install_failed_message = (error) => `Install failed: ${failure_text(error)}`;

// The installation has its own flag, not the busy flag, so a second press while it runs
// starts nothing.
export async function install_model(page, bridge) {
  if (page.installing) return;
  page.installing = true;
  page.install_message = InstallStartedMessage;
  try {
    const status = await bridge.invoke('deepfake_model_setup');
    page.model_status = status;
    page.install_message = status?.ready === true ? InstalledMessage : not_ready_message(status);
  } catch (error) {
    page.install_message = install_failed_message(error);
  } finally {
    page.installing = false;
  }
}

export function check_photo(page, bridge, path) {
  page.photo_path = path;
  return run_check(page, bridge, {
    kind: 'photo',
    command: 'analyze_deepfake',
    args: { path },
    keep: (result) => (page.photo_result = result),
    record: (result) => ({
      eventType: 'photo',
      target: path,
      riskScore: result.real === true ? 10 : 70,
      safe: result.real === true
    })
  });
}

// A cancelled chooser changes nothing.
export async function choose_and_check_photo(page, bridge) {
  const path = await choose_path(bridge, Images, 'Error selecting image:');
  if (path !== null) await check_photo(page, bridge, path);
}
