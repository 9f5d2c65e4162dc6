/*
 * Streams a file through OpenSSL's EVP MD5 digest in 64 KiB chunks and writes the result as
 * lower-case hex; the unique_ptr deleters close the file and free the context on every return
 * path.
 */
#include "md5.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace TeaInsideSdk {

bool md5OfFile(const std::string& path, std::string* hex)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return false;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        return false;
    unsigned char buf[64 * 1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        if (EVP_DigestUpdate(ctx.get(), buf, n) != 1)
            return false;
    }
    // fread returns 0 both at end of file and on a read error, so ferror tells a failed read from
    // a finished one.
    if (std::ferror(f.get()))
        return false;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1)
        return false;
    static const char digits[] = "0123456789abcdef";
    hex->clear();
    for (unsigned int i = 0; i < len; ++i) {
        // High nibble first: byte 0xa7 gives 'a' then '7'.
        hex->push_back(digits[md[i] >> 4]);
        hex->push_back(digits[md[i] & 0xf]);
    }
    return true;
}

}  // namespace TeaInsideSdk
