// The repeating-key cipher of the archive format against the byte-by-byte
// definition, for keys, positions, lengths and alignments that exercise
// every path of the word and block loops.
#include <gtest/gtest.h>

#include <string>
#include "o/kpakFormat.h"

namespace {

class KpakCipher : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { kramXorSelect(64); }
};

TEST_P(KpakCipher, MatchesTheDefinition)
{
    kramXorSelect(GetParam());
    const unsigned keyLengths[] = {1, 3, 13, 16, 17, 100, 512, 513, 700};
    const unsigned positions[] = {0, 1, 12, 4095, 0x7FFFF000u};
    const size_t lengths[] = {0, 1, 63, 64, 65, 127, 128, 129, 1000, 5000, 9000, 20000};
    std::string key;
    for (int i = 0; i < 700; i++) key += (char)('a' + (i * 7) % 26 + (i % 3) * 0x40);
    for (unsigned keyLen : keyLengths)
        for (unsigned pos : positions)
            for (size_t len : lengths)
                for (size_t skew : {0, 1, 3, 17}) {
                    std::string data(len + skew, 0), want;
                    for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 13 + 5);
                    want = data;
                    for (size_t i = 0; i < len; i++) want[skew + i] ^= key[(pos + i) % keyLen];
                    kramXor(&data[skew], len, pos, key.c_str(), keyLen);
                    ASSERT_EQ(want, data) << "key " << keyLen << " position " << pos << " length " << len
                                          << " skew " << skew;
                }
}

// One cipher applied to consecutive pieces of a buffer, as a member read
// deciphers what arrives: each piece continues the key where the last left
// it.
TEST_P(KpakCipher, PiecesContinueTheKey)
{
    kramXorSelect(GetParam());
    const std::string key = "quietotterbay";
    const unsigned start = 44;
    KeyXor cipher(key.c_str(), (unsigned)key.size());
    const size_t pieces[][4] = {{1, 63, 64, 5000}, {4096, 4096, 100, 1}, {65, 31, 33, 999}};
    for (const auto& sizes : pieces) {
        size_t total = sizes[0] + sizes[1] + sizes[2] + sizes[3];
        std::string data(total, 0), want;
        for (size_t i = 0; i < total; i++) data[i] = (char)(i * 7 + 1);
        want = data;
        for (size_t i = 0; i < total; i++) want[i] ^= key[(start + i) % key.size()];
        size_t done = 0;
        for (size_t n : sizes) {
            cipher.apply(&data[done], n, start + (unsigned)done);
            done += n;
        }
        EXPECT_EQ(want, data) << sizes[0] << " " << sizes[1] << " " << sizes[2] << " " << sizes[3];
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, KpakCipher, ::testing::Values(4, 16, 32, 64));

TEST(KpakCipherKey, NoKeyChangesNothing)
{
    std::string data = "unchanged";
    kramXor(&data[0], data.size(), 3, nullptr, 5);
    kramXor(&data[0], data.size(), 3, "key", 0);
    EXPECT_EQ("unchanged", data);
}

}  // namespace
