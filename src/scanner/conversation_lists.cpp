/*
 * Defines the fixed lower-case lists that the conversation check matches messages against, along
 * with three lookups over them. dial_code_of and expected_currency_of scan their table front to
 * back and return the first row whose country equals the argument exactly. is_free_mail_domain is
 * an exact whole-string test. Every entry is a string literal, so the views the lookups return
 * stay valid for the life of the program.
 */
#include "scanner/conversation_lists.h"

#include <algorithm>

namespace scanner {

// Several names share a code; the first row of a code is the country a phone number maps to.
const std::array<DialCodeRow, 61> CountryDialCodes{{
    {"nigeria", "+234"},       {"ghana", "+233"},      {"south africa", "+27"},
    {"cameroon", "+237"},      {"chad", "+235"},       {"ivory coast", "+225"},
    {"senegal", "+221"},       {"kenya", "+254"},      {"egypt", "+20"},
    {"morocco", "+212"},       {"ethiopia", "+251"},   {"uganda", "+256"},
    {"tanzania", "+255"},      {"zimbabwe", "+263"},   {"pakistan", "+92"},
    {"bangladesh", "+880"},    {"india", "+91"},       {"sri lanka", "+94"},
    {"nepal", "+977"},         {"philippines", "+63"}, {"vietnam", "+84"},
    {"cambodia", "+855"},      {"myanmar", "+95"},     {"indonesia", "+62"},
    {"malaysia", "+60"},       {"singapore", "+65"},   {"thailand", "+66"},
    {"china", "+86"},          {"japan", "+81"},       {"south korea", "+82"},
    {"united states", "+1"},   {"usa", "+1"},          {"canada", "+1"},
    {"united kingdom", "+44"}, {"uk", "+44"},          {"england", "+44"},
    {"australia", "+61"},      {"new zealand", "+64"}, {"turkey", "+90"},
    {"uae", "+971"},           {"dubai", "+971"},      {"saudi arabia", "+966"},
    {"qatar", "+974"},         {"israel", "+972"},     {"iran", "+98"},
    {"iraq", "+964"},          {"russia", "+7"},       {"ukraine", "+380"},
    {"germany", "+49"},        {"france", "+33"},      {"spain", "+34"},
    {"italy", "+39"},          {"netherlands", "+31"}, {"poland", "+48"},
    {"romania", "+40"},        {"brazil", "+55"},      {"mexico", "+52"},
    {"argentina", "+54"},      {"colombia", "+57"},    {"venezuela", "+58"},
    {"peru", "+51"},
}};

// Each code is recorded once, from the first row that yields it. "rm " keeps its trailing
// blank, so "rm50" quotes nothing.
const std::array<CurrencyRow, 35> CurrencyCodes{{
    {"usd", "USD"},  {"$", "USD"},      {"dollar", "USD"},
    {"sgd", "SGD"},  {"s$", "SGD"},     {"singapore dollar", "SGD"},
    {"myr", "MYR"},  {"rm ", "MYR"},    {"ringgit", "MYR"},
    {"ngn", "NGN"},  {"naira", "NGN"},  {"₦", "NGN"},
    {"php", "PHP"},  {"peso", "PHP"},   {"₱", "PHP"},
    {"inr", "INR"},  {"rupee", "INR"},  {"₹", "INR"},
    {"gbp", "GBP"},  {"£", "GBP"},      {"pound", "GBP"},
    {"eur", "EUR"},  {"€", "EUR"},      {"euro", "EUR"},
    {"idr", "IDR"},  {"rupiah", "IDR"}, {"thb", "THB"},
    {"baht", "THB"}, {"vnd", "VND"},    {"dong", "VND"},
    {"cny", "CNY"},  {"rmb", "CNY"},    {"yuan", "CNY"},
    {"aud", "AUD"},  {"cad", "CAD"},
}};

// Countries expected to quote a given currency, spelled as CurrencyCodes spells its codes. A
// country of CountryDialCodes that is missing here, such as "ghana", has no expectation.
const std::array<CountryCurrencyRow, 16> CountryCurrencies{{
    {"nigeria", "NGN"},
    {"singapore", "SGD"},
    {"malaysia", "MYR"},
    {"philippines", "PHP"},
    {"india", "INR"},
    {"united kingdom", "GBP"},
    {"uk", "GBP"},
    {"england", "GBP"},
    {"united states", "USD"},
    {"usa", "USD"},
    {"canada", "CAD"},
    {"australia", "AUD"},
    {"china", "CNY"},
    {"indonesia", "IDR"},
    {"thailand", "THB"},
    {"vietnam", "VND"},
}};

// All lower-case, as they are matched against lower-cased messages. "bank" is itself a substring
// of several longer names in this list, so a substring search that finds one of those finds "bank"
// as well.
const std::array<std::string_view, 30> AuthorityKeywords{
    "dbs",       "ocbc",
    "uob",       "standard chartered",
    "hsbc",      "citibank",
    "citi bank", "maybank",
    "ambank",    "bank of america",
    "chase",     "wells fargo",
    "barclays",  "anz",
    "bank",      "police",
    "iras",      "inland revenue",
    "customs",   "immigration",
    "ministry",  "government",
    "court",     "lawyer",
    "attorney",  "notary",
    "prince",    "baba",
    "allahu",    "imam",
};

// Widely used public free-mailbox providers, with some of their regional hosts.
const std::array<std::string_view, 30> FreeMailDomains{
    "gmail.com",   "googlemail.com", "yahoo.com",   "yahoo.co.uk",   "yahoo.com.sg",
    "yahoo.co.in", "ymail.com",      "hotmail.com", "hotmail.co.uk", "outlook.com",
    "live.com",    "msn.com",        "aol.com",     "icloud.com",    "me.com",
    "mac.com",     "mail.com",       "gmx.com",     "gmx.de",        "gmx.net",
    "web.de",      "yandex.com",     "yandex.ru",   "mail.ru",       "protonmail.com",
    "proton.me",   "zoho.com",       "qq.com",      "163.com",       "rediffmail.com",
};

// Each marker ends in a blank, so it only matches where another word follows, and the text after
// the marker starts at the claimed name.
const std::array<std::string_view, 10> NameMarkers{
    "my name is ", "i am ",          "i'm ",        "this is ", "name: ",
    "regards, ",   "best regards, ", "sincerely, ", "from: ",   "sender: ",
};

// All entries are ASCII and non-empty, as LoweredStretches requires of its words. Short entries
// such as "gov" match as substrings, so they also match inside longer words.
const std::array<std::string_view, 18> LinkBrandWords{
    "dbs",      "ocbc",     "uob",    "hsbc",      "paypal",   "amazon",
    "netflix",  "apple",    "google", "microsoft", "facebook", "instagram",
    "whatsapp", "telegram", "irras",  "gov",       "police",   "bank",
};

// Every name here is spelled exactly as in CountryDialCodes, so dial_code_of finds a code for each
// of them.
const std::array<std::string_view, 7> WesternCountries{
    "uk", "usa", "canada", "england", "australia", "united states", "united kingdom",
};

// Tested against a message with one blank added at each end, so the leading blanks also match
// at the very start of a message.
const std::array<std::string_view, 7> SinglishParticles{
    " lah", " leh", " miah", "shiok", "sian ", "kiasu", "can do",
};

// Wording in which a message speaks of an attachment, as distinct from AttachmentMarkers below,
// which are strings an attachment itself leaves in the text.
const std::array<std::string_view, 3> AttachmentMentions{
    "attached",
    "attachment",
    "please find enclosed",
};

// These are matched as substrings, so ".pdf" also matches inside a link or a longer extension such
// as ".pdfx".
const std::array<std::string_view, 6> AttachmentMarkers{
    "x-attachment", "(attached:", ".pdf", ".docx", ".xlsx", ".zip",
};

// The comparison is exact and case-sensitive: "usa" gives "+1", but "USA" or " usa" gives nothing.
std::optional<std::string_view> dial_code_of(std::string_view country) {
  auto row = std::find_if(CountryDialCodes.begin(), CountryDialCodes.end(),
                          [country](const DialCodeRow& r) { return r.country == country; });
  if (row == CountryDialCodes.end()) return std::nullopt;
  return row->dial_code;
}

// This is the same first-row search over CountryCurrencies. "ghana" has a dial code but no row
// here, so it yields nullopt.
std::optional<std::string_view> expected_currency_of(std::string_view country) {
  auto row = std::find_if(CountryCurrencies.begin(), CountryCurrencies.end(),
                          [country](const CountryCurrencyRow& r) { return r.country == country; });
  if (row == CountryCurrencies.end()) return std::nullopt;
  return row->iso_code;
}

// A whole-string comparison, so a host under a listed domain, or a domain with any upper-case
// letter, is not recognised.
bool is_free_mail_domain(std::string_view domain) {
  return std::find(FreeMailDomains.begin(), FreeMailDomains.end(), domain) != FreeMailDomains.end();
}

}  // namespace scanner
