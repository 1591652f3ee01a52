// The word and domain lists of the link check. All entries are lower case; the ordered lists
// are searched front to back.
#pragma once

#include <array>
#include <string_view>

namespace scanner {

// Ordered: the first brand found outside the registered domain is the one reported.
inline constexpr std::array<std::string_view, 29> BrandKeywords = {
    "paypal", "apple",         "icloud",     "microsoft", "outlook",   "google",
    "gmail",  "amazon",        "netflix",    "facebook",  "instagram", "whatsapp",
    "chase",  "bankofamerica", "wellsfargo", "citibank",  "hsbc",      "dbs",
    "ocbc",   "uob",           "binance",    "coinbase",  "steam",     "epicgames",
    "lazada", "shopee",        "singtel",    "starhub",   "grab"};

inline constexpr std::array<std::string_view, 18> AbuseProneTlds = {
    "tk",  "ml",  "ga",   "cf",   "gq",   "zip",  "xyz",   "top",   "sbs",
    "icu", "fit", "cyou", "loan", "work", "rest", "click", "quest", "beauty"};

// Ordered: the finding names the first four that occur.
inline constexpr std::array<std::string_view, 20> CredentialWords = {
    "secure",  "verify",   "verification", "signin",         "sign-in",        "login",   "update",
    "confirm", "password", "unlock",       "locked",         "suspend",        "billing", "invoice",
    "refund",  "wallet",   "authorize",    "authentication", "account-verify", "recover"};

// Public link-shortening services.
inline constexpr std::array<std::string_view, 13> UrlShorteners = {
    "bit.ly",     "tinyurl.com", "goo.gl",      "ow.ly",   "is.gd", "v.gd",  "buff.ly",
    "rebrand.ly", "cutt.ly",     "shorturl.at", "tiny.cc", "rb.gy", "bl.ink"};

// Ordered: popular web, mail, shopping, payment and banking domains that look-alike domains
// imitate; only the name before the first dot is compared.
inline constexpr std::array<std::string_view, 20> TyposquatTargets = {
    "google.com",    "youtube.com", "facebook.com", "instagram.com", "whatsapp.com",
    "microsoft.com", "apple.com",   "icloud.com",   "gmail.com",     "outlook.com",
    "yahoo.com",     "amazon.com",  "ebay.com",     "shopee.sg",     "lazada.sg",
    "paypal.com",    "netflix.com", "ocbc.com",     "citibank.com",  "wellsfargo.com"};

}  // namespace scanner
