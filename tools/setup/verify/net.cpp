#include <curl/curl.h>
#include <openssl/sha.h>

#include <cstdio>

int main() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>("abc"), 3, digest);
  curl_global_cleanup();
  std::printf("curl %s, ssl %s\n", info->version, info->ssl_version ? info->ssl_version : "none");
  // SHA-256("abc") starts with ba7816bf.
  return (info->ssl_version != nullptr && digest[0] == 0xba && digest[1] == 0x78) ? 0 : 1;
}
