/*
 * Answers the two folder-scan commands with the same compact JSON result. scan_folder first needs
 * a valid path argument, while quick_scan_downloads reads no argument and never rejects.
 */
#include "lib/commands.h"
#include "scanner/folder_scan.h"

namespace {

void reply_folder_scan_result(InvokeRequest& request, const scanner::FolderScanResult& result) {
  reply_record(request, result);
}

}  // namespace

namespace commands {

void scan_folder(InvokeRequest& request) {
  auto path = text_argument(request, "path");
  if (!path) return reply_rejection(request, path.error());
  reply_folder_scan_result(request, scanner::scan_folder_core(*path));
}

void quick_scan_downloads(InvokeRequest& request) {
  reply_folder_scan_result(request, scanner::quick_scan_downloads());
}

}  // namespace commands
