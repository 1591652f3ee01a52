/*
 * Checks the content security policy text: the update hosts go into connect-src as https origins
 * in their given order, the built context carries the default policy, script hashes are appended
 * to script-src only, and scripts are hashed in the policy's sha256 source form.
 */
#include "config/content_security_policy.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "config/app_context.h"

namespace {

constexpr std::string_view DefaultPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'self' https://quorvane-security.com "
    "https://www.quorvane-security.com https://quorvane.app; frame-src 'none'; "
    "object-src 'none'";

TEST(ContentSecurityPolicy, ListsTheUpdateHostsInConnectSrcInTheirOrder) {
  constexpr std::array<std::string_view, 3> hosts{"quorvane-security.com",
                                                  "www.quorvane-security.com", "quorvane.app"};
  std::string policy = content_security_policy(hosts);
  EXPECT_EQ(policy, DefaultPolicy);
  // 235 pins the exact length, so any stray space or separator added to the policy shows here.
  EXPECT_EQ(policy.size(), 235u);

  constexpr std::array<std::string_view, 3> others{"a.test", "b.test", "c.test"};
  EXPECT_NE(content_security_policy(others).find(
                "connect-src 'self' https://a.test https://b.test https://c.test; frame-src"),
            std::string::npos);
}

TEST(ContentSecurityPolicy, TheBuiltContextCarriesTheDefaultPolicy) {
  EXPECT_EQ(build_app_context().content_security_policy, DefaultPolicy);
}

TEST(ContentSecurityPolicy, AddsScriptHashesToScriptSrcOnly) {
  const std::vector<std::string> hashes{"'sha256-one'", "'sha256-two'"};
  std::string served = policy_with_script_hashes(DefaultPolicy, hashes);
  EXPECT_TRUE(served.starts_with(
      "default-src 'self'; script-src 'self' 'sha256-one' 'sha256-two'; style-src 'self'"));
  // Each 12-character hash adds itself plus one space: 2 × (1 + 12) = 26.
  EXPECT_EQ(served.size(), DefaultPolicy.size() + 26);
  // An empty hash list returns the policy unchanged, with no trailing space in script-src.
  EXPECT_EQ(policy_with_script_hashes(DefaultPolicy, {}), DefaultPolicy);
}

TEST(ContentSecurityPolicy, HashesAScriptInThePolicyLanguagesForm) {
  struct Case {
    std::string_view script;
    std::string_view source;
  };
  const Case cases[] = {
      {"", "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"},
      {"abc", "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"},
  };
  // The source is the quoted sha256- form the policy expects. The empty script is included so that
  // zero-length input has a fixed result too.
  for (const Case& c : cases) EXPECT_EQ(script_hash_source(c.script), c.source);
}

}  // namespace
