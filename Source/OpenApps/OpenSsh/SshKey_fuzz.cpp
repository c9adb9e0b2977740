// Fuzz target: SSH-2 public-key blobs as a server sends them, and signatures over them. A blob that reads as
// a key must write back to a blob that reads as the same key; fingerprints and verification of any signature
// must answer without a fault.
#include "OpenApps/OpenSsh/SshKey.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::vector<uint8_t> blob = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4096));
    const std::vector<uint8_t> signature = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 1024));
    const uint32_t compat = in.ConsumeBool() ? SSH_BUG_SIGBLOB : in.ConsumeBool() ? SSH_BUG_RSASIGMD5 : 0;
    const std::vector<uint8_t> signedData = in.ConsumeRemainingBytes<uint8_t>();

    SshKey* key = key_from_blob(blob.data(), static_cast<uint32_t>(blob.size()));
    if (!key)
        return 0;
    if (key->type == KEY_RSA || key->type == KEY_DSA) {
        unsigned char* again = nullptr;
        uint32_t againLength = 0;
        FUZZ_CHECK(key_to_blob(key, &again, &againLength) == 1);
        SshKey* copy = key_from_blob(again, againLength);
        FUZZ_CHECK(copy != nullptr);
        FUZZ_CHECK(key_equal(key, copy) == 1);
        key_free(copy);
        free(again);
        for (int digest : {SSH_FP_SHA1, SSH_FP_MD5}) {
            for (int representation : {SSH_FP_HEX, SSH_FP_BUBBLEBABBLE}) {
                char* text = key_fingerprint(key, digest, representation);
                FUZZ_CHECK(text != nullptr);
                free(text);
            }
        }
    }
    const int verdict = key_verify(key, signature.data(), static_cast<uint32_t>(signature.size()), signedData.data(),
                                   static_cast<uint32_t>(signedData.size()), compat);
    FUZZ_CHECK(verdict >= -1 && verdict <= 1);
    key_free(key);
    return 0;
}
