/*
 * Builds the stored policy string and, for each served HTML file, splices the hashes of its inline
 * scripts into the script-src directive.
 */
#include "config/content_security_policy.h"

#include "platform/base64.h"
#include "platform/sha256.h"

std::string content_security_policy(std::span<const std::string_view> update_hosts) {
  std::string policy =
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data:; connect-src 'self'";
  for (std::string_view host : update_hosts) policy.append(" https://").append(host);
  policy += "; frame-src 'none'; object-src 'none'";
  return policy;
}

std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string> script_hashes) {
  std::string served(policy);
  constexpr std::string_view directive = "script-src";
  std::size_t at = served.find(directive);
  if (at == std::string::npos) return served;
  // The sources go just before script-src's semicolon, or at the string's end if it is the last
  // directive; a policy without script-src comes back unchanged.
  std::size_t end = served.find(';', at);
  if (end == std::string::npos) end = served.size();
  std::string sources;
  for (const std::string& hash : script_hashes) sources.append(" ").append(hash);
  served.insert(end, sources);
  return served;
}

std::string script_hash_source(std::string_view script_text) {
  platform::Sha256 hash;
  hash.update(script_text);
  platform::Sha256Digest digest = hash.finish();
  return "'sha256-" + platform::base64(digest) + "'";
}
