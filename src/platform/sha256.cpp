/*
 * Each Sha256 object wraps one OpenSSL EVP digest context, set up for SHA-256 at construction and
 * read out by finish; sha256_hex hashes a whole string at once and renders the digest with
 * hex_lower.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace platform {

struct Sha256::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  // A context that cannot be allocated or initialised aborts the process, so every constructed
  // object holds a usable one.
  if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
    std::abort();
  }
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
}

void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->md, digest.data(), &length);
  return digest;
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    // High nibble first: byte 0xA7 gives 'a', then '7'.
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hex_lower(hash.finish());
}

}  // namespace platform
