#include "scanner/link_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "command_record.h"
#include "lib/invoke_test_support.h"
#include "scanner/link_check_tables.h"

namespace {

using Json = nlohmann::ordered_json;

struct LinkCase {
  std::string url;
  bool safe;
  int risk_score;
  std::vector<std::string> findings;
};

// The whole record, keys in reply order; the reason is the first finding of an unsafe link.
Json expected_record(const LinkCase& c) {
  return Json{{"safe", c.safe},
              {"reason", c.safe ? Json(nullptr) : Json(c.findings.front())},
              {"risk_score", c.risk_score},
              {"findings", c.findings},
              {"error", nullptr}};
}

const std::string PseudoLink = "Uses a javascript:/data: pseudo-link — never a real web address";
const std::string PlainHttp = "Not encrypted (http:// instead of https://)";
const std::string NoProtocol = "No protocol given — double-check where this actually goes";
const std::string AtSign =
    "Contains '@' — the real destination is what follows it (a redirect trick)";
const std::string RawIp = "Points to a raw IP address, not a domain — typical of phishing hosts";
const std::string Punycode = "Uses Punycode (xn--) — can disguise look-alike characters";
const std::string Shortener =
    "URL shortener hides the real destination — expand it before trusting";
const std::string Hyphens = "Domain has many hyphens (a look-alike pattern)";
const std::string DigitMix =
    "Domain mixes many digits with letters (e.g. paypa1) — look-alike pattern";
const std::string LongLink = "Very long URL — can hide suspicious parameters";

std::string port_finding(const std::string& port) {
  return "Uses a non-standard port (:" + port + "))";
}
std::string brand_finding(const std::string& brand, const std::string& domain) {
  return "Brand \"" + brand + "\" appears in the address but NOT in the real domain (" + domain +
         ") — look-alike/phishing";
}
std::string ending_finding(const std::string& label) {
  return "Uses a cheap, abuse-prone domain ending (." + label + "), common in phishing";
}
std::string depth_finding(int levels) {
  return "Unusually deep subdomain structure (" + std::to_string(levels) +
         " levels) — often used to bury the real brand";
}
std::string wording_finding(const std::string& words) {
  return "Contains credential/urgency wording: " + words;
}

const LinkCase LinkCases[] = {
    // Nothing fires.
    {"https://example.org/", true, 0, {}},
    {"  https://example.org/docs?page=2  ", true, 0, {}},
    {"https://", true, 0, {}},
    // Scheme.
    {"http://example.org/", true, 15, {PlainHttp}},
    {"HTTP://EXAMPLE.ORG/", true, 15, {PlainHttp}},
    {"example.org/docs", true, 5, {NoProtocol}},
    {"ftp://example.org/", true, 0, {}},
    {"javascript:alert(1)", false, 85, {PseudoLink, NoProtocol, port_finding("alert(1)")}},
    {"JavaScript:void(0)", false, 85, {PseudoLink, NoProtocol, port_finding("void(0)")}},
    {"data:text/html,hello", false, 85, {PseudoLink, NoProtocol, port_finding("text")}},
    // User information before '@': the port is taken after the last '@'.
    {"https://user:secret@example.org/", true, 25, {AtSign}},
    {"https://a@b@example.org:8443/", true, 35, {AtSign, port_finding("8443")}},
    {"https://example.org/profile@home", true, 0, {}},
    // Ports.
    {"https://example.org:8080/x", true, 10, {port_finding("8080")}},
    {"https://example.org:443/", true, 0, {}},
    {"http://example.org:80/", true, 15, {PlainHttp}},
    {"https://example.org:/", true, 0, {}},
    {"https://example.org:80:90/", true, 0, {}},
    {"https://example.org:8o:90/", true, 10, {port_finding("8o")}},
    // IP hosts.
    {"https://8.8.8.8/", false, 50, {RawIp, DigitMix}},
    {"http://192.168.1.10/", false, 65, {PlainHttp, RawIp, DigitMix}},
    {"https://256.1.1.1/", true, 10, {DigitMix}},
    {"https://01.2.3.4/", true, 10, {DigitMix}},
    {"https://1.2.3.4.5/", true, 20, {depth_finding(5), DigitMix}},
    {"http://[::1]:8080/", false, 55, {PlainHttp, RawIp}},
    {"https://[2001:db8::1]/", false, 60, {port_finding("db8"), RawIp, DigitMix}},
    // Punycode.
    {"https://xn--80ak6aa92e.com/", true, 35, {Punycode}},
    {"https://xn--pple-43d.com/", true, 45, {Punycode, Hyphens}},
    // Brand words outside and inside the registered domain.
    {"https://paypal.com.evil.example/", true, 30, {brand_finding("paypal", "evil.example")}},
    {"https://google.apple.example.net/", true, 30, {brand_finding("apple", "example.net")}},
    {"https://www.paypal.com/", true, 0, {}},
    {"https://login.microsoftonline.com/", true, 10, {wording_finding("login")}},
    // Abuse-prone endings; a query straight after the host stays in its last label.
    {"https://example.tk/", true, 15, {ending_finding("tk")}},
    {"https://Example.XYZ", true, 15, {ending_finding("xyz")}},
    {"https://example.tk./", true, 0, {}},
    {"https://example.org?x=1.tk", true, 15, {ending_finding("tk")}},
    {"https://example.tkx/", true, 0, {}},
    // Depth: five labels and more.
    {"https://a.b.c.example.org/", true, 10, {depth_finding(5)}},
    {"https://a.b.example.org/", true, 0, {}},
    {"https://a.b.c.d.example.org/", true, 10, {depth_finding(6)}},
    // Shorteners: by registered domain, or by a plain suffix of the host.
    {"https://bit.ly/abc", true, 20, {Shortener}},
    {"https://www.bit.ly/abc", true, 20, {Shortener}},
    {"https://mybit.ly/abc", true, 20, {Shortener}},
    {"https://goo.gl/abc",
     true,
     40,
     {Shortener, "\"goo.gl\" closely resembles \"google.com\" — possible impersonation"}},
    // Credential words: one finding, at most four named, 10 points however many.
    {"https://example.org/login?verify=1", true, 10, {wording_finding("verify, login")}},
    {"https://example.org/secure/verify/signin/login/update/confirm",
     true,
     10,
     {wording_finding("secure, verify, signin, login")}},
    {"https://example.org/Account-Verify", true, 10, {wording_finding("verify, account-verify")}},
    // Hyphens and digits in the host only.
    {"https://my-pay-pal-site.org/", true, 10, {Hyphens}},
    {"https://my-pay-pal.org/a-b-c-d", true, 0, {}},
    {"https://a1b2c3d4.org/", true, 10, {DigitMix}},
    {"https://ab1c2d3e4.org/", true, 0, {}},
    {"https://example.org/12345678", true, 0, {}},
    // Look-alike domains.
    {"https://paypa1.com/",
     true,
     45,
     {"\"paypa1.com\" is 1 keystroke away from \"paypal.com\" — likely typosquatting"}},
    {"https://www.amazzonn.com/",
     true,
     20,
     {"\"amazzonn.com\" closely resembles \"amazon.com\" — possible impersonation"}},
    {"https://gooogle.co/",
     true,
     45,
     {"\"gooogle.co\" is 1 keystroke away from \"google.com\" — likely typosquatting"}},
    {"https://eba.com/", true, 0, {}},
    {"https://exby.com/", true, 0, {}},
    {"https://ahoox.com/", true, 0, {}},
    {"https://www.google.com/", true, 0, {}},
    {"https://paypal.sg/", true, 0, {}},
    {"https://paypal.co/", true, 0, {}},
    // The registered domain is the last two labels, so a second-level ending hides the brand.
    {"https://shopee.com.sg/", true, 30, {brand_finding("shopee", "com.sg")}},
    // A capped score stays unsafe.
    {"http://user@paypal-secure-login-verify.example.tk:8080/",
     false,
     100,
     {PlainHttp, AtSign, port_finding("8080"), brand_finding("paypal", "example.tk"),
      ending_finding("tk"), wording_finding("secure, verify, login"), Hyphens}},
};

TEST(CheckUrl, RepliesTheWholeRecordForEachRule) {
  for (const LinkCase& c : LinkCases) {
    EXPECT_EQ(command_record("check_url", {{"url", c.url}}), expected_record(c)) << c.url;
  }
}

TEST(CheckUrl, BlankLinkIsAnErrorRecordNotARejection) {
  for (std::string blank : {"", " ", " \t \n", "\u00a0\u2003"}) {
    InvokeOutcome outcome = invoke_command("check_url", {{"url", blank}});
    ASSERT_TRUE(outcome.reply && outcome.reply->success);
    EXPECT_EQ(
        outcome.reply->body,
        R"({"safe":false,"reason":null,"risk_score":0,"findings":[],"error":"URL is empty"})");
  }
}

TEST(CheckUrl, WritesKeysInRecordOrder) {
  InvokeOutcome outcome = invoke_command("check_url", {{"url", "javascript:alert(1)"}});
  ASSERT_TRUE(outcome.reply && outcome.reply->success);
  EXPECT_EQ(
      outcome.reply->body,
      R"json({"safe":false,"reason":"Uses a javascript:/data: pseudo-link — never a real web address","risk_score":85,"findings":["Uses a javascript:/data: pseudo-link — never a real web address","No protocol given — double-check where this actually goes","Uses a non-standard port (:alert(1)))"],"error":null})json");
}

TEST(CheckUrl, CountsCharactersNotBytesForLength) {
  const std::string prefix = "https://example.org/";
  const std::vector<std::pair<std::string, bool>> cases = {
      {prefix + std::string(100 - prefix.size(), 'a'), false},
      {prefix + std::string(101 - prefix.size(), 'a'), true},
      {"  " + prefix + std::string(100 - prefix.size(), 'a') + "  ", false},
  };
  for (const auto& [url, long_finding] : cases) {
    scanner::UrlCheckResult result = scanner::check_url(url);
    EXPECT_EQ(result.findings,
              long_finding ? std::vector<std::string>{LongLink} : std::vector<std::string>{})
        << url;
  }
  std::string accented = prefix;
  for (std::size_t i = prefix.size(); i < 100; ++i) accented += "é";
  EXPECT_TRUE(scanner::check_url(accented).findings.empty());
  EXPECT_EQ(scanner::check_url(accented + "é").findings, std::vector<std::string>{LongLink});
}

TEST(CheckUrl, EveryShortenerIsRecognised) {
  for (std::string_view host : scanner::UrlShorteners) {
    auto findings = scanner::check_url("https://" + std::string(host) + "/x").findings;
    EXPECT_NE(std::ranges::find(findings, Shortener), findings.end()) << host;
  }
}

TEST(CheckUrl, GenuineTargetDomainsAreNoLookAlikes) {
  for (std::string_view target : scanner::TyposquatTargets) {
    for (std::string_view ending : {".com", ".sg", ".co"}) {
      std::string name(target.substr(0, target.find('.')));
      auto findings = scanner::check_url("https://" + name + std::string(ending)).findings;
      for (const auto& finding : findings) {
        EXPECT_EQ(finding.find("keystroke"), std::string::npos) << name << ending;
        EXPECT_EQ(finding.find("resembles"), std::string::npos) << name << ending;
      }
    }
  }
}

TEST(CheckUrl, RefusesAMissingOrNonTextArgument) {
  for (nlohmann::json payload : {nlohmann::json::object(), nlohmann::json{{"url", 5}},
                                 nlohmann::json{{"link", "https://example.org"}}}) {
    InvokeOutcome outcome = invoke_command("check_url", payload);
    ASSERT_TRUE(outcome.reply);
    EXPECT_FALSE(outcome.reply->success);
    EXPECT_TRUE(outcome.reply->body.starts_with("invalid args `url` for command `check_url`: "))
        << outcome.reply->body;
  }
}

TEST(CheckUrl, IgnoresExtraKeys) {
  InvokeOutcome outcome =
      invoke_command("check_url", {{"url", "https://example.org/"}, {"extra", true}});
  ASSERT_TRUE(outcome.reply && outcome.reply->success);
  EXPECT_EQ(Json::parse(outcome.reply->body), expected_record({"", true, 0, {}}));
}

}  // namespace

namespace {

// A link of 100 MB answers as a short link of the same shape does.
TEST(CheckUrl, JudgesAHugeLinkAsItsShortForm) {
  const auto link = [](std::size_t letters) {
    return "https://" + std::string(letters, 'a') + ".paypal.example.tk/login";
  };
  const auto huge = scanner::check_url(link(100'000'000));
  EXPECT_EQ(huge.findings,
            (std::vector<std::string>{
                "Brand \"paypal\" appears in the address but NOT in the real domain (example.tk) "
                "— look-alike/phishing",
                "Uses a cheap, abuse-prone domain ending (.tk), common in phishing",
                "Contains credential/urgency wording: login",
                "Very long URL — can hide suspicious parameters"}));
  const auto short_form = scanner::check_url(link(100));
  EXPECT_EQ(huge.findings, short_form.findings);
  EXPECT_EQ(huge.risk_score, 61);
  EXPECT_FALSE(huge.safe);
}

}  // namespace
