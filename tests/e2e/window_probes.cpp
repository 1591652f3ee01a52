/*
 * Lets end-to-end tests look at a running window from outside it. It runs back-end commands
 * through a separate executable, finds the window's and its page's processes in /proc, and reads
 * class names, icon sizes and pixel colours from the X display. It also decodes PNG screenshots
 * and prepares scratch environments. Each X query opens its own display connection, which closes
 * when its handle leaves scope, after installing an error handler that ignores errors. Process
 * lookups rebuild the /proc listing on every call, so they describe the moment of the call.
 */
#include "window_probes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <netinet/in.h>
#include <png.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_set>

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, because
// the stream then hands over nothing.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// Single-quotes text for the shell and turns each single quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// Passes the command and the dumped JSON as two quoted words, with standard error merged into the
// captured output.
Result<nlohmann::json> invoke_tool(const std::string& command, const nlohmann::json& args) {
  std::string line = std::string(QUORVANE_INVOKE_EXECUTABLE) + " " + shell_quoted(command) + " " +
                     shell_quoted(args.dump()) + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return Failure("could not run " + line);
  std::string output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // pclose gives the child's wait status, which is zero only for a normal exit with status 0;
  // anything else makes the output the failure message.
  const bool replied = pclose(pipe) == 0;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  if (!replied) return Failure(output);
  // Non-throwing parse: text that is not JSON comes back as a discarded value instead of raising.
  auto reply = nlohmann::json::parse(output, nullptr, false);
  if (reply.is_discarded()) return Failure("not JSON: " + output);
  return reply;
}

namespace {

// One readable /proc entry: its id, its parent id from stat, and the target of its exe link.
struct Process {
  pid_t pid;
  pid_t parent;
  fs::path executable;
};

// The processes that can be read, with their parents and executables.
std::vector<Process> processes() {
  std::vector<Process> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    // Only all-digit names are process directories, so entries such as self are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    // The exe link cannot be read for some processes, such as other users' or kernel threads, and
    // those are left out.
    fs::path exe = fs::read_symlink(entry.path() / "exe", error);
    if (error) continue;
    std::string stat = read_text(entry.path() / "stat");
    if (stat.rfind(')') == std::string::npos) continue;  // ended while it was read
    // The command name in parentheses may hold spaces or ')', so fields are read after the last
    // ')': for "1234 (a b) S 1 ..." this skips ") " and reads state S, then parent 1.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    found.push_back({std::stoi(name), parent, std::move(exe)});
  }
  return found;
}

}  // namespace

// Returns the first child of the driver whose exe target equals the path exactly, or -1; the path
// must match the resolved link form.
pid_t window_pid(pid_t driver, const fs::path& executable) {
  for (const Process& process : processes()) {
    if (process.parent == driver && process.executable == executable) return process.pid;
  }
  return -1;
}

pid_t page_process_pid(pid_t window) {
  std::vector<Process> all = processes();
  // The set starts with the window itself, so its direct children join on the first pass.
  std::unordered_set<pid_t> descendants{window};
  // Parents before children is not guaranteed by pid order, so the walk repeats until nothing
  // new joins.
  for (std::size_t before = 0; before != descendants.size();) {
    before = descendants.size();
    for (const Process& process : all) {
      if (descendants.contains(process.parent)) descendants.insert(process.pid);
    }
  }
  // The window itself is excluded even if it runs that executable; the first match in listing
  // order wins.
  for (const Process& process : all) {
    if (process.pid != window && descendants.contains(process.pid) &&
        process.executable.filename() == "WebKitWebProcess") {
      return process.pid;
    }
  }
  return -1;
}

namespace {

using DisplayHandle = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

// A window may close while it is read: its errors only mean nothing is read, not the default
// handler's exit.
DisplayHandle open_display() {
  // This replaces Xlib's default handler, which exits the process, for the whole process and
  // beyond this handle's life.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // When $DISPLAY cannot be reached the handle is empty, and each caller then returns nothing.
  return DisplayHandle(XOpenDisplay(nullptr), &XCloseDisplay);
}

}  // namespace

std::optional<WindowClass> window_class(unsigned long window) {
  DisplayHandle display = open_display();
  if (!display) return std::nullopt;
  XClassHint hint{};
  if (!XGetClassHint(display.get(), window, &hint)) return std::nullopt;
  // Either name may be missing; an empty string takes its place.
  WindowClass names{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
  XFree(hint.res_name);
  XFree(hint.res_class);
  return names;
}

std::vector<std::pair<unsigned, unsigned>> window_icon_sizes(unsigned long window) {
  std::vector<std::pair<unsigned, unsigned>> sizes;
  DisplayHandle display = open_display();
  if (!display) return sizes;
  Atom icon = XInternAtom(display.get(), "_NET_WM_ICON", False);
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  // Asks for the whole property from offset 0 without deleting it; a failed request or no data
  // gives an empty list.
  if (XGetWindowProperty(display.get(), window, icon, 0, LONG_MAX / 4, False, XA_CARDINAL, &type,
                         &format, &items, &after, &data) != Success ||
      data == nullptr) {
    return sizes;
  }
  // Format 32 comes as one long an item: width, height, then width x height pixels, repeated.
  const long* values = reinterpret_cast<const long*>(data);
  // For items [16, 16, 256 pixels, 32, 32, 1024 pixels]: it reads 16x16, jumps to 258, reads
  // 32x32, then jumps to 1284, which equals items and ends the loop.
  for (unsigned long at = 0; at + 2 <= items;) {
    const auto width = static_cast<unsigned long>(values[at]);
    const auto height = static_cast<unsigned long>(values[at + 1]);
    sizes.emplace_back(width, height);
    at += 2 + width * height;
  }
  XFree(data);
  return sizes;
}

std::size_t window_colour_count(unsigned long window, std::size_t enough) {
  DisplayHandle display = open_display();
  if (!display) return 0;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display.get(), window, &attributes)) return 0;
  // If the image cannot be taken, for example because the window is gone, the count is 0.
  XImage* image = XGetImage(display.get(), window, 0, 0, attributes.width, attributes.height,
                            AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  std::unordered_set<unsigned long> colours;
  // The check runs only between rows, so a row in progress finishes and the set can pass enough:
  // with enough 3, a row of 5 colours gives 5, which the min turns back into 3.
  for (int y = 0; y < image->height && colours.size() < enough; ++y) {
    for (int x = 0; x < image->width; ++x) colours.insert(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return std::min(colours.size(), enough);
}

// Simplified libpng read: begin fills in the width and height, and setting RGBA before finish
// makes libpng convert any input to 8-bit RGBA, so a 2x3 image fills 24 bytes.
std::optional<Picture> decode_png(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  Picture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) return std::nullopt;
  return picture;
}

// The address's port stays 0, so the kernel picks a free loopback port, which getsockname reads
// back.
LoopbackListener::LoopbackListener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // A backlog lets connections wait without ever being accepted.
  listen(fd_, 4);
  socklen_t size = sizeof address;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() { close(fd_); }

// Nothing accepts, so a queued connection keeps the socket readable and a zero-timeout poll
// reports it without blocking.
bool LoopbackListener::was_connected() const {
  pollfd ready{fd_, POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

// Points both spellings of the https and all-proxy variables at the listener and removes no_proxy,
// so no host bypasses it.
SilentProxy::SilentProxy() {
  const std::string address = "http://127.0.0.1:" + std::to_string(listener_.port());
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    environment_.set(name, address);
  }
  environment_.unset("no_proxy");
  environment_.unset("NO_PROXY");
}

Result<void> choose_tab(WebDriver& driver, const std::string& id) {
  return driver.click(".tab-bar button[data-tab='" + id + "']");
}

bool drop_onto_window(const std::vector<std::string>& paths) {
  std::string command = std::string(QUORVANE_DRAG_SOURCE_EXECUTABLE) + " 450 350";
  for (const std::string& path : paths) command += " '" + path + "'";
  // True only when the shell ran the drag source and it exited with status 0.
  return std::system(command.c_str()) == 0;
}

void record_opened_https_addresses(const fs::path& config_home, const fs::path& data_home,
                                   const fs::path& opened_log) {
  const fs::path script = data_home / "record-opened-address";
  // The folders must exist before the streams below can create their files.
  fs::create_directories(data_home / "applications");
  fs::create_directories(config_home);
  // The script appends its first argument and a newline to the log.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_log.string() << "'\n";
  // Replaces every permission with read, write and execute for the owner alone, so the script can
  // be run.
  fs::permissions(script, fs::perms::owner_all);
  // %u hands the opened address to the script as its first argument.
  std::ofstream(data_home / "applications" / "quorvane-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << script.string()
      << " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n";
  std::ofstream(config_home / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=quorvane-test-browser.desktop\n";
}

std::optional<Picture> save_screenshot(WebDriver& driver, const fs::path& file) {
  auto shot = driver.get("screenshot");
  if (!shot) return std::nullopt;
  // The driver answers with base64 PNG text; the bytes are written out before decoding, so the
  // file exists even when decoding fails.
  std::string png = base64_decode(shot->get<std::string>());
  std::ofstream(file, std::ios::binary) << png;
  return decode_png(png);
}
