// The page's content security policy and the script hashes the shell adds when serving HTML.
#pragma once

#include <span>
#include <string>
#include <string_view>

// The stored policy: fixed directives, with one https origin per update host in connect-src.
std::string content_security_policy(std::span<const std::string_view> update_hosts);

// The policy with the given 'sha256-...' sources appended to its script-src directive.
std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string> script_hashes);

// The policy language's source for a script's text: 'sha256-<base64 of the digest>'.
std::string script_hash_source(std::string_view script_text);
