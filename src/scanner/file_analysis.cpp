#include "scanner/file_analysis.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "file_access/file_hash.h"
#include "file_access/file_head.h"
#include "file_access/path_policy.h"
#include "file_access/printable_text.h"
#include "platform/files.h"
#include "platform/path_names.h"
#include "platform/unicode.h"
#include "scanner/defender.h"
#include "scanner/file_rule_tables.h"
#include "scanner/marker_search.h"
#include "scanner/pe_sections.h"

namespace scanner {
namespace {

struct NameFacts {
  // The lower-cased final component, each byte outside valid UTF-8 read as U+FFFD: a name
  // need not be text here, and one stray byte must not hide what the rest of it says.
  std::string name;
  std::string extension;  // platform::lowered_extension of the path
};

NameFacts name_facts(std::string_view canonical_path) {
  return {platform::to_lower(platform::file_name(canonical_path)),
          platform::lowered_extension(canonical_path)};
}

// Shannon entropy of the byte values, in bits per byte.
double entropy_of(const file_access::ByteCounts& counts, std::size_t length) {
  double entropy = 0.0;
  for (std::uint32_t count : counts) {
    if (count == 0) continue;
    double p = count / static_cast<double>(length);
    entropy -= p * std::log2(p);
  }
  return entropy;
}

// Always with a decimal point: the window's toolkit switches the process to the user's
// locale, where printf would write a comma.
std::string two_decimals(double value) {
  char text[32];
  auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return std::string(text, written.ptr);
}

bool is_unusual_section_name(const std::string& name) {
  std::string lower = platform::to_lower(name);
  if (lower.empty() || !lower.starts_with('.')) return true;
  return std::ranges::any_of(PackerSectionMarkers, [&](std::string_view packer) {
    return lower.find(packer) != std::string::npos;
  });
}

std::string_view without_blanks(std::string_view marker) {
  marker.remove_prefix(std::min(marker.find_first_not_of(' '), marker.size()));
  marker.remove_suffix(marker.size() - (marker.find_last_not_of(' ') + 1));
  return marker;
}

// The running analysis: findings in rule order and a signed score.
class Judgement {
 public:
  void add(int weight, std::string finding) {
    findings_.push_back(std::move(finding));
    score_ += weight;
  }

  template <std::size_t N>
  void add_marker_rows(const std::array<MarkerRule, N>& table, const MarkerHits& hits,
                       bool append_marker) {
    for (const MarkerRule& rule : table) {
      if (!hits.contains(rule.marker)) continue;
      std::string finding(rule.description);
      if (append_marker)
        finding += " (marker: \"" + std::string(without_blanks(rule.marker)) + "\")";
      add(static_cast<int>(rule.weight), std::move(finding));
    }
  }

  void add_defender_outcome(const DefenderOutcome& outcome, std::vector<std::string>& scanned) {
    if (auto* detected = std::get_if<DefenderDetected>(&outcome)) {
      scanned.push_back("defender-engine");
      findings_.push_back("🛡️ Windows Defender detected malware: " + detected->threat_name);
      score_ = 100;
    } else if (std::holds_alternative<DefenderClean>(outcome)) {
      scanned.push_back("defender-engine");
      findings_.push_back(
          "🛡️ Windows Defender: no known signatures matched (novel threats can still be "
          "missed)");
    } else {
      findings_.push_back("ℹ️ Windows Defender not consulted: " +
                          std::get<DefenderNotConsulted>(outcome).reason);
    }
  }

  int score() const { return score_; }
  std::vector<std::string> take_findings() { return std::move(findings_); }

 private:
  std::vector<std::string> findings_;
  int score_ = 0;
};

void judge_program_structure(std::string_view head, Judgement& judgement) {
  PeStructure structure = read_pe_structure(head);
  if (!structure.usable) {
    judgement.add(12, "Starts like a program (MZ) but the structure is malformed");
    return;
  }
  if (structure.sections.empty()) {
    judgement.add(10, "PE file with no readable sections — malformed or obfuscated");
    return;
  }
  for (const SectionInfo& section : structure.sections) {
    if (is_unusual_section_name(section.name))
      judgement.add(18, "Unusual PE section name \"" + section.name +
                            "\" — often produced by packers/crypters");
    if (section.executable && section.writable)
      judgement.add(15, "Section \"" + section.name +
                            "\" is writable AND executable — a packing / self-modifying marker");
  }
}

bool any_marker(const MarkerHits& hits, const auto& markers) {
  return std::ranges::any_of(markers,
                             [&](std::string_view marker) { return hits.contains(marker); });
}

// What the name and the first two bytes say the file is.
struct KindFacts {
  bool is_executable;
  bool is_script;
  bool starts_mz;
  bool executable_route() const { return is_executable || is_script || starts_mz; }
};

KindFacts kind_facts(const NameFacts& facts, std::string_view head) {
  return {is_listed(facts.extension, ExecutableExtensions),
          is_listed(facts.extension, ScriptExtensions),
          head.size() >= 2 && head[0] == 'M' && head[1] == 'Z'};
}

// The marker tables the text rules below consult for a file of this kind.
MarkerTables consulted_marker_tables(const NameFacts& facts, const KindFacts& kind) {
  if (kind.executable_route()) return MalwareMarkers | (kind.is_script ? ScriptMarkers : 0);
  MarkerTables tables = WordingMarkers;
  if (is_listed(facts.extension, OfficeMacroExtensions)) tables |= MacroMarkers;
  if (facts.extension == "pdf") tables |= PdfMarkers;
  if (is_listed(facts.extension, ShortcutExtensions)) tables |= ShortcutMarkers;
  return tables;
}

void judge_name(const NameFacts& facts, const KindFacts& kind, Judgement& judgement) {
  // Splitting at every dot gives more than two parts exactly when there are two dots or more.
  std::size_t last_dot = facts.name.rfind('.');
  if (std::ranges::count(facts.name, '.') >= 2 &&
      is_listed(std::string_view(facts.name).substr(last_dot + 1), DoubleExtensionSet))
    judgement.add(
        45, "Double file extension (e.g. file.pdf.exe) — a common trick to hide an executable");
  if (kind.starts_mz && !kind.is_executable && !kind.is_script && !facts.extension.empty())
    judgement.add(55, "Named \"." + facts.extension +
                          "\" but is actually a Windows program (.exe/.dll) — likely disguised");
}

// A head of plain text alone holds at most TextByteValues byte values, and so has an entropy of
// at most log2(98) = 6.61 bits: the entropy rule cannot fire for it, and its bytes need not be
// counted. As 7.2 = 36 / 5: log2(98) < 7.2 where 98^5 < 2^36.
static_assert(HighEntropyThreshold == 7.2 &&
              file_access::TextByteValues * file_access::TextByteValues *
                      file_access::TextByteValues * file_access::TextByteValues *
                      file_access::TextByteValues <
                  (std::uint64_t{1} << 36));

// The executable route's rules over the raw bytes.
void judge_executable_bytes(file_access::HashedHead& hashing, const KindFacts& kind,
                            Judgement& judgement) {
  const std::string& head = hashing.bytes();
  if (!head.empty() && !hashing.all_text()) {
    double entropy = entropy_of(hashing.byte_counts(), head.size());
    if (entropy > HighEntropyThreshold)
      judgement.add(25, "High entropy (" + two_decimals(entropy) +
                            "/8.0) — contents look packed or encrypted");
  }
  if (kind.starts_mz) judge_program_structure(head, judgement);
}

// The executable route's rules over the text view.
void judge_executable_text(const MarkerHits& hits, const KindFacts& kind, std::uint64_t file_size,
                           Judgement& judgement) {
  judgement.add_marker_rows(MalwareMarkerTable, hits, true);
  if (kind.is_script) judgement.add_marker_rows(ScriptMarkerTable, hits, true);
  if (file_size < SmallExecutableSize)
    judgement.add(15, "Executable is unusually small (< 1 KB) — could be a dropper stub");
}

// The document route's rules over the text view; returns whether Defender is to be consulted.
bool judge_document_text(const MarkerHits& hits, const NameFacts& facts, Judgement& judgement) {
  if (any_marker(hits, MalwareWordingMarkers))
    judgement.add(20,
                  "Contains wording associated with malware even though it is not an executable");
  if (is_listed(facts.extension, OfficeMacroExtensions)) {
    judgement.add_marker_rows(MacroMarkerTable, hits, false);
    if (is_listed(facts.extension, LegacyOfficeExtensions) && judgement.score() > 0)
      judgement.add(
          0, "⚠️ Legacy Office format (.doc/.xls) — macros can run without user warning");
  }
  if (facts.extension == "pdf") judgement.add_marker_rows(PdfMarkerTable, hits, false);
  if (is_listed(facts.extension, ShortcutExtensions)) {
    if (any_marker(hits, InterpreterMarkers))
      judgement.add(30, "Shortcut file launches a command interpreter — common malware delivery");
    if (any_marker(hits, LinkMarkers))
      judgement.add(10, "Shortcut points to a URL — verify before opening");
  }
  return is_listed(facts.extension, DefenderExtraExtensions);
}

void give_verdict(Judgement& judgement, FileScanResult& result) {
  result.risk_score = std::clamp(judgement.score(), 0, 100);
  result.safe = judgement.score() < UnsafeScore;
  result.findings = judgement.take_findings();
  int confidence;
  if (result.safe) {
    confidence = std::max(100 - result.risk_score, 55);
  } else {
    result.threat =
        result.findings.empty() ? "Suspicious characteristics detected" : result.findings.front();
    confidence = std::max(result.risk_score, 60);
  }
  result.confidence = static_cast<float>(confidence);
}

}  // namespace

FileScanResult analyse_file(std::string_view path) {
  // Everything below reads the one file the policy accepted, by the metadata read once here.
  auto file = file_access::resolve_scan_path(path);
  if (!file) return file_scan_error(file.error());
  const std::string& canonical = file->canonical();
  auto info = file->info();
  if (!info || info->kind != platform::FileKind::Regular)
    return file_scan_error("Not a regular file");
  NameFacts facts = name_facts(canonical);
  auto opened_head = file_access::open_file_head(*file, *info);
  if (!opened_head) return file_scan_error("Failed to read file: " + opened_head.error());
  // The first piece tells the kind, and with it what is counted and searched on the way.
  MarkerTables tables = 0;
  file_access::HashedHead hashing(std::move(*opened_head), [&](std::string_view first_piece) {
    const KindFacts kind = kind_facts(facts, first_piece);
    tables = consulted_marker_tables(facts, kind);
    return file_access::HeadPlan{
        kind.executable_route(),
        [tables](std::string_view text) { return MarkerHits::search(tables, text); },
        MarkerHits::longest_marker(tables) - 1};
  });
  if (hashing.read_error()) return file_scan_error("Failed to read file: " + *hashing.read_error());
  const std::string& head = hashing.bytes();

  const std::uint64_t file_size = info->size;
  const KindFacts kind = kind_facts(facts, head);

  FileScanResult result;
  if (kind.is_executable) result.scanned_types.push_back("windows-executable");
  if (kind.is_script) result.scanned_types.push_back("script");
  if (kind.starts_mz) result.scanned_types.push_back("pe-header");

  Judgement judgement;
  judge_name(facts, kind, judgement);
  if (kind.executable_route()) judge_executable_bytes(hashing, kind, judgement);
  const MarkerHits hits(tables, hashing.search_marks());
  bool consult = true;
  if (kind.executable_route()) {
    judge_executable_text(hits, kind, file_size, judgement);
  } else {
    consult = judge_document_text(hits, facts, judgement);
  }
  if (consult) judgement.add_defender_outcome(consult_defender(canonical), result.scanned_types);
  result.file_hash = hashing.hex();
  give_verdict(judgement, result);
  return result;
}

}  // namespace scanner
