// The fixed tables the file analysis judges names and contents by. Row order is test order
// and therefore the order of the findings.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace scanner {

// One row of a marker table: the text to look for, the points it adds and the finding shown when
// it is present.
struct MarkerRule {
  std::string_view marker;  // lower case, searched in the text view
  unsigned weight;
  std::string_view description;
};

// The declared size must equal the row count: fewer rows leave trailing entries with an empty
// marker and zero weight, more rows do not compile. The first marker keeps its trailing space, so
// a bare "-encodedcommand" does not contain it.
inline constexpr std::array<MarkerRule, 23> MalwareMarkerTable = {{
    {"-enc ", 12, "Encoded PowerShell command (-EncodedCommand)"},
    {"frombase64string", 15, "Decodes a Base64 blob in memory (obfuscation)"},
    {"invoke-expression", 15, "Uses Invoke-Expression to run dynamic code"},
    {"downloadstring", 15, "Downloads and runs remote content"},
    {"downloadfile", 12, "Downloads a file from a remote server"},
    {"net.webclient", 12, "Creates a network client to fetch remote payloads"},
    {"invoke-webrequest", 10, "Makes web requests to fetch remote content"},
    {"cmd.exe /c", 12, "Runs a hidden shell command"},
    {"start-process", 8, "Launches another process"},
    {"createremotethread", 25, "Injects code into another process (process injection)"},
    {"virtualalloc", 8, "Allocates executable memory (often for shellcode)"},
    {"winexec", 12, "Runs a command via the Win32 API"},
    {"urldownloadtofile", 18, "Classic downloader-malware API"},
    {"shellcode", 25, "Contains the word 'shellcode'"},
    {"mimikatz", 30, "References Mimikatz (credential-theft tool)"},
    {"lsass", 15, "References LSASS (a common credential-theft target)"},
    {"vssadmin", 12, "Interacts with Volume Shadow Copies"},
    {"delete shadows", 25, "Deletes volume shadow copies — a ransomware hallmark"},
    {"bcdedit", 12, "Edits the boot configuration (ransomware blocks recovery)"},
    {"certutil", 8, "Uses certutil, frequently abused to fetch payloads"},
    {"bitsadmin", 10, "Uses bitsadmin, frequently abused to fetch payloads"},
    {"mshta", 15, "Uses mshta.exe to run remote scripts"},
    {"regsvr32 /i:http", 18, "Uses regsvr32 to run a remote script (Squiblytwo)"},
}};

// "eval(", "atob(", "unescape(" and "createobject(" include the opening parenthesis, so only text
// with the call form contains them.
inline constexpr std::array<MarkerRule, 13> ScriptMarkerTable = {{
    {"eval(", 15, "Uses eval() to run dynamically-built code"},
    {"document.write", 10, "Writes code dynamically (common in drive-by scripts)"},
    {"string.fromcharcode", 15, "Builds text from char codes to hide its intent"},
    {"atob(", 12, "Decodes Base64 inline (obfuscation)"},
    {"unescape(", 12, "Decodes escaped strings to hide payloads"},
    {"wscript.shell", 25, "Creates a shell object to run commands"},
    {"shell.execute", 20, "Runs a shell command"},
    {"shell.application", 18, "Automates the Windows shell"},
    {"on error resume next", 8, "VBScript error-suppression (hides failures)"},
    {"createobject(", 12, "Instantiates a COM object (script attack primitive)"},
    {"new-object", 10, "PowerShell object creation, often abused"},
    {"iex", 8, "Short for Invoke-Expression (run dynamic code)"},
    {"http://", 6, "Script references a plain-http URL"},
}};

// Unlike the script table, "createobject" here has no parenthesis and so matches the bare word;
// "wscript.shell" and "shell.execute" also appear in the script table, with their own weights.
inline constexpr std::array<MarkerRule, 7> MacroMarkerTable = {{
    {"autoopen", 20, "AutoOpen macro — runs when document is opened"},
    {"autoexec", 22, "AutoExec macro — runs automatically"},
    {"document_open", 18, "Document_Open event macro"},
    {"wscript.shell", 25, "VBA macro accesses Windows Shell (command execution)"},
    {"msxml2.xmlhttp", 22, "VBA macro makes HTTP requests (downloads payload)"},
    {"shell.execute", 25, "VBA macro executes a command"},
    {"createobject", 15, "VBA macro creates COM object (potential attack primitive)"},
}};

// Any text that contains "/javascript" also contains "/js", so both rows match it.
inline constexpr std::array<MarkerRule, 6> PdfMarkerTable = {{
    {"/javascript", 20, "PDF contains embedded JavaScript"},
    {"/js", 15, "PDF contains JavaScript action"},
    {"/openaction", 18, "PDF has auto-action on open (can run scripts)"},
    {"/launch", 25, "PDF attempts to launch an external program"},
    {"/embeddedfile", 15, "PDF contains an embedded file (potential payload)"},
    {"/submitform", 12, "PDF submits form data to a remote server"},
}};

// Matched inside lower-cased section names of Windows programs.
inline constexpr std::array<std::string_view, 19> PackerSectionMarkers = {
    "upx",      "nsp",   "aspack", "themida", "vmp",     "petite",  "mpress",
    "enigma",   ".p0",   ".pec",   ".te_",    "meor",    "crypper", "taz",
    ".perplex", ".boom", "aspr",   "yenra",   "obsidium"};

// Plain lower-case texts with no weight or description, unlike the marker tables above.
inline constexpr std::array<std::string_view, 2> MalwareWordingMarkers = {"delete shadows",
                                                                          "mimikatz"};
inline constexpr std::array<std::string_view, 3> InterpreterMarkers = {"powershell", "cmd.exe",
                                                                       "mshta"};
inline constexpr std::array<std::string_view, 2> LinkMarkers = {"http://", "https://"};

// Extensions are kept without the dot and in lower case; is_listed compares exactly, so callers
// must pass an extension in that same form.
inline constexpr std::array<std::string_view, 8> ExecutableExtensions = {
    "exe", "dll", "scr", "msi", "pif", "com", "cpl", "jar"};
inline constexpr std::array<std::string_view, 14> ScriptExtensions = {
    "psm1", "js",  "sh",  "jse", "vbs", "vbe", "ps1",
    "bat",  "cmd", "wsf", "wsh", "hta", "lnk", "reg"};
// Holds all eight executable extensions and eight of the fourteen script ones; psm1, sh, jse, vbe,
// wsh and reg are not in it.
inline constexpr std::array<std::string_view, 16> DoubleExtensionSet = {
    "exe", "dll", "scr", "msi", "pif", "com", "cpl", "vbs",
    "jar", "bat", "cmd", "ps1", "hta", "lnk", "wsf", "js"};
inline constexpr std::array<std::string_view, 8> OfficeMacroExtensions = {
    "doc", "xls", "ppt", "docm", "xlsm", "pptm", "dotm", "xlam"};
// The first three entries of the macro list, in the same order.
inline constexpr std::array<std::string_view, 3> LegacyOfficeExtensions = {"doc", "xls", "ppt"};
// A lnk file is a script and never reaches the shortcut rules; only url files do.
inline constexpr std::array<std::string_view, 2> ShortcutExtensions = {"lnk", "url"};
// Overlaps the lists above: doc, xls and ppt, the five macro-enabled extensions, lnk from the
// scripts and jar from the executables.
inline constexpr std::array<std::string_view, 18> DefenderExtraExtensions = {
    "pdf", "doc", "xls", "ppt",  "zip",  "rar",  "cab",  "lnk",  "iso",
    "img", "vhd", "jar", "docm", "xlsm", "pptm", "dotm", "xlam", "7z"};

template <std::size_t N>
constexpr bool is_listed(std::string_view value, const std::array<std::string_view, N>& list) {
  // Linear, case-sensitive search for an exact match; since no list holds an empty string, an
  // empty value is never listed.
  return std::ranges::find(list, value) != list.end();
}

}  // namespace scanner
