// The block cipher against published vectors, against wolfSSL's AES, and at its edges.
#include <wolfssl/options.h>
#include <wolfssl/wolfcrypt/aes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto/AES_iv.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A plain hex decoder of our own, so the vectors do not depend on the helpers under test.
Bytes Hex(const std::string& text) {
  // Digits sort below letters in ASCII, so one comparison tells them apart; `| 0x20` folds upper
  // case into lower, giving 'C' and 'c' both 12. Nothing checks for other characters, so the
  // literals must be pure hex.
  auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  Bytes out;
  // Two digits make a byte, high half first: "c5" gives 12 * 16 + 5 = 197. The bound `i + 1` drops
  // an unpaired last digit, and an empty text gives no bytes.
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<unsigned char>(value(text[i]) * 16 + value(text[i + 1])));
  return out;
}

// Key 000102...1f and plain text 00112233...ff (repeated) cut to each length. The three
// 128-bit-block results are FIPS-197 appendix C.1, C.2 and C.3. The 192- and 256-bit-block
// results (Rijndael beyond AES) come from an independent implementation, the npm package
// rijndael-js 2.0.0 (which also gives the three FIPS-197 results), e.g.
//   new (require('rijndael-js'))(key, 'ecb').encrypt(plain, blockBits)
struct EcbCase {
  // In every row of the table, rounds equals the larger of the key and block lengths in 32-bit
  // words, plus 6: key 128 with block 192 gives max(4, 6) + 6 = 12.
  int keyBits, blockBits, rounds;
  const char* cipher;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const EcbCase& c) { return os << "key" << c.keyBits << "_block" << c.blockBits; }

// Both texts hold 32 bytes, the longest key and block in the table; shorter cases take a prefix.
const std::string kKey32 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string kPlain32 = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

class AesEcbVectors : public ::testing::TestWithParam<EcbCase> {};

// Enciphers one block with both the mode-based and the single-block call, then deciphers the
// expected cipher text, not the output just produced. A fault in enciphering therefore cannot
// cancel out against a matching one in deciphering.
TEST_P(AesEcbVectors, EnciphersToTheVectorAndBack) {
  const EcbCase& c = GetParam();
  // A hex digit carries 4 bits, so 192 key bits take 48 digits, which decode to 24 bytes.
  const Bytes key = Hex(kKey32.substr(0, static_cast<size_t>(c.keyBits / 4)));
  const Bytes plain = Hex(kPlain32.substr(0, static_cast<size_t>(c.blockBits / 4)));
  const Bytes expected = Hex(c.cipher);
  // The deciphering half reads a whole block from `expected`, so a vector of the wrong length has
  // to stop the test here.
  ASSERT_EQ(expected.size(), plain.size());

  AES enc;
  // Lengths come first, then the key: the Start calls are refused on an object without parameters.
  ASSERT_TRUE(enc.SetParameters(c.keyBits, c.blockBits));
  EXPECT_EQ(enc.KeyWords(), c.keyBits / 32);
  EXPECT_EQ(enc.BlockWords(), c.blockBits / 32);
  EXPECT_EQ(enc.Rounds(), c.rounds);
  ASSERT_TRUE(enc.StartEncryption(key.data()));
  Bytes out(plain.size());
  // The 1 counts blocks, not bytes. ECB chains nothing, so it accepts a null vector.
  ASSERT_TRUE(enc.Encrypt(plain.data(), out.data(), 1, AES::ECB, nullptr));
  EXPECT_EQ(out, expected);
  Bytes single(plain.size());
  // The key setup above serves this call too; one ECB block and a single enciphered block must be
  // the same thing.
  ASSERT_TRUE(enc.EncryptBlock(plain.data(), single.data()));
  EXPECT_EQ(single, expected);

  AES dec;
  ASSERT_TRUE(dec.SetParameters(c.keyBits, c.blockBits));
  ASSERT_TRUE(dec.StartDecryption(key.data()));
  Bytes back(plain.size());
  ASSERT_TRUE(dec.Decrypt(expected.data(), back.data(), 1, AES::ECB, nullptr));
  EXPECT_EQ(back, plain);
  // `single` still holds the cipher text from above, so it can equal `plain` only if this call
  // really wrote it.
  ASSERT_TRUE(dec.DecryptBlock(expected.data(), single.data()));
  EXPECT_EQ(single, plain);
}

INSTANTIATE_TEST_SUITE_P(
    KeyAndBlockLengths, AesEcbVectors,
    ::testing::Values(EcbCase{128, 128, 10, "69c4e0d86a7b0430d8cdb78070b4c55a"},  // FIPS-197 C.1
                      EcbCase{192, 128, 12, "dda97ca4864cdfe06eaf70a0ec0d7191"},  // C.2
                      EcbCase{256, 128, 14, "8ea2b7ca516745bfeafc49904b496089"},  // C.3
                      EcbCase{128, 192, 12, "281e1b9f0afbab002cc8d11c50208a5aa2309597dc5e68c6"},
                      EcbCase{192, 192, 12, "47a918cc621e0d6b9d603f872715d786ec1053a8d7083e45"},
                      EcbCase{256, 192, 14, "4995529beb2fa8cf286237bf0302cff446f8aeb8772425ec"},
                      EcbCase{128, 256, 14, "eb9b069f4395bb77bc033550eb43e012714f3da49dd026c3b30c4c585c49c1cd"},
                      EcbCase{192, 256, 14, "e4ac159fcbde846961862ba7274ea472ea9c0f0962721f41a53e89fc9e1e6f85"},
                      EcbCase{256, 256, 14, "86632a22a5f7f50f4f254acd6ea413dc1dbffa33cf7f0aa7f1a0c605464ab0bd"}),
    [](const ::testing::TestParamInfo<EcbCase>& info) {
      // GoogleTest requires names that are unique and made of letters, digits and underscores; the
      // pair of lengths is different in each row.
      return "key" + std::to_string(info.param.keyBits) + "_block" + std::to_string(info.param.blockBits);
    });

// CBC vectors. The first is NIST SP 800-38A F.2.1 (CBC-AES128.Encrypt) and F.2.2 (Decrypt).
// The others chain two blocks of 24 and 32 bytes; their results come from rijndael-js as above
// (plain byte i = (7 i + 3) mod 256, vector byte i = 0xF0 xor i).
struct CbcCase {
  // Becomes part of the test name, so it must be unique and contain only letters, digits and
  // underscores.
  const char* name;
  int keyBits, blockBits;
  const char* key;
  const char* iv;
  const char* plain;
  const char* cipher;
};

std::ostream& operator<<(std::ostream& os, const CbcCase& c) { return os << c.name; }

class AesCbcVectors : public ::testing::TestWithParam<CbcCase> {};

TEST_P(AesCbcVectors, EnciphersDeciphersInPlaceAndKeepsTheVector) {
  const CbcCase& c = GetParam();
  const Bytes key = Hex(c.key), iv = Hex(c.iv), plain = Hex(c.plain), cipher = Hex(c.cipher);
  // Bytes to bits to blocks: the first vector has 64 * 8 / 128 = 4 blocks, the 24-byte-block one
  // 48 * 8 / 192 = 2.
  const unsigned long blocks = plain.size() * 8 / static_cast<unsigned long>(c.blockBits);
  // With a single block only the initial vector would be mixed in, and chaining from block to
  // block would go untested.
  ASSERT_GT(blocks, 1u);
  // All four calls below share this one copy. If a call advanced it, the comparison with `iv`
  // would fail and the next call would start from the wrong vector.
  Bytes ivCopy = iv;

  AES enc;
  ASSERT_TRUE(enc.SetParameters(c.keyBits, c.blockBits));
  ASSERT_TRUE(enc.StartEncryption(key.data()));
  Bytes out(plain.size());
  ASSERT_TRUE(enc.Encrypt(plain.data(), out.data(), blocks, AES::CBC, ivCopy.data()));
  EXPECT_EQ(out, cipher);
  EXPECT_EQ(ivCopy, iv) << "the caller's vector changed";
  Bytes inPlace = plain;
  // Source and destination are the same buffer. Each block must be chained from the cipher text
  // already written in front of it.
  ASSERT_TRUE(enc.Encrypt(inPlace.data(), inPlace.data(), blocks, AES::CBC, ivCopy.data()));
  EXPECT_EQ(inPlace, cipher);

  AES dec;
  ASSERT_TRUE(dec.SetParameters(c.keyBits, c.blockBits));
  ASSERT_TRUE(dec.StartDecryption(key.data()));
  Bytes back(plain.size());
  ASSERT_TRUE(dec.Decrypt(cipher.data(), back.data(), blocks, AES::CBC, ivCopy.data()));
  EXPECT_EQ(back, plain);
  EXPECT_EQ(ivCopy, iv) << "the caller's vector changed";
  // In place, every block after the first must still chain from the cipher text, not from the
  // plain text just written over it.
  inPlace = cipher;
  ASSERT_TRUE(dec.Decrypt(inPlace.data(), inPlace.data(), blocks, AES::CBC, ivCopy.data()));
  EXPECT_EQ(inPlace, plain);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, AesCbcVectors,
    ::testing::Values(
        CbcCase{"Sp800_38A_CbcAes128", 128, 128, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
                "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
                "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        CbcCase{"Key128Block192", 128, 192, "000102030405060708090a0b0c0d0e0f",
                "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeffe0e1e2e3e4e5e6e7",
                "030a11181f262d343b424950575e656c737a81888f969da4abb2b9c0c7ced5dce3eaf1f8ff060d141b222930373e454c",
                "7eb5265f4b6be2073a79edd3635683124794fbdd95a8dde6b393a1828a3ae564b3ab6a154b248f82ca0515cdc5de136b"},
        CbcCase{"Key192Block256", 192, 256, "000102030405060708090a0b0c0d0e0f1011121314151617",
                "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeffe0e1e2e3e4e5e6e7e8e9eaebecedeeef",
                "030a11181f262d343b424950575e656c737a81888f969da4abb2b9c0c7ced5dce3eaf1f8ff060d141b222930373e454c"
                "535a61686f767d848b9299a0a7aeb5bc",
                "052403cd788bdc8c55de92438ebe1639599681fb514551952da743bbe24093aa6a341351e544201b6b1b95373abbebbd"
                "92f04c510dba2e298b77b04b2dd1946a"},
        CbcCase{"Key256Block256", 256, 256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
                "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeffe0e1e2e3e4e5e6e7e8e9eaebecedeeef",
                "030a11181f262d343b424950575e656c737a81888f969da4abb2b9c0c7ced5dce3eaf1f8ff060d141b222930373e454c"
                "535a61686f767d848b9299a0a7aeb5bc",
                "5734cf318233299954ba1459c63ae225f15dc315d1092792d88c1d5c46233ee64a722855a56f2981b50f45070c930451"
                "6b4f6c670673cf7c1e0fc32b07975c27"}),
    [](const ::testing::TestParamInfo<CbcCase>& info) { return std::string(info.param.name); });

// The configuration the system uses: AES-128, CBC, zero vector. Its first block is the ECB
// cipher; a repeated plain block does not repeat in the cipher text.
TEST(AesCbc, ZeroVectorFirstBlockIsEcbAndChainingHidesRepeats) {
  const Bytes key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  const Bytes plain = Hex("6bc1bee22e409f96e93d7e117393172a6bc1bee22e409f96e93d7e117393172a");
  // One full 16-byte block, since the vector is as long as the cipher's block.
  const unsigned char zero[16] = {};
  AES aes;
  ASSERT_TRUE(aes.SetParameters(128, 128));
  ASSERT_TRUE(aes.StartEncryption(key.data()));
  Bytes ecb(32), cbc(32);
  ASSERT_TRUE(aes.Encrypt(plain.data(), ecb.data(), 2, AES::ECB, nullptr));
  // The mode is chosen per call, so the same keyed object serves ECB and CBC without a new Start
  // call.
  ASSERT_TRUE(aes.Encrypt(plain.data(), cbc.data(), 2, AES::CBC, zero));
  // SP 800-38A F.1.1 (ECB-AES128) first cipher block.
  EXPECT_EQ(Bytes(ecb.begin(), ecb.begin() + 16), Hex("3ad77bb40d7a3660a89ecaf32466ef97"));
  EXPECT_EQ(Bytes(ecb.begin() + 16, ecb.end()), Bytes(ecb.begin(), ecb.begin() + 16));
  // CBC XORs the vector into the first block before enciphering; XOR with zeros changes nothing,
  // so the result is plain ECB.
  EXPECT_EQ(Bytes(cbc.begin(), cbc.begin() + 16), Bytes(ecb.begin(), ecb.begin() + 16));
  // The second block is XORed with the first cipher block before enciphering, so equal plain
  // blocks enter the cipher as different inputs.
  EXPECT_NE(Bytes(cbc.begin() + 16, cbc.end()), Bytes(cbc.begin(), cbc.begin() + 16));
}

// ---------------------------------------------------------------- misuse is refused, not fatal

TEST(AesMisuse, UnsupportedLengthsLeaveTheObjectUnset) {
  // Pairs of key bits and block bits. 129 catches a check made only after dividing into words,
  // because 129 / 32 is 4, the same as for 128.
  const int bad[][2] = {{128, 100}, {100, 128}, {0, 0}, {64, 128}, {512, 128}, {128, 129}, {-128, 128}};
  for (const auto& p : bad) {
    AES aes;
    ASSERT_TRUE(aes.SetParameters(256, 256));  // a valid setting first: the bad one must clear it
    EXPECT_FALSE(aes.SetParameters(p[0], p[1])) << p[0] << '/' << p[1];
    // Zero in all three getters is the unset state; the values of the earlier 256/256 setting (8,
    // 8 and 14) must not survive.
    EXPECT_EQ(aes.BlockWords(), 0);
    EXPECT_EQ(aes.KeyWords(), 0);
    EXPECT_EQ(aes.Rounds(), 0);
  }
}

TEST(AesMisuse, OperationsWithoutParametersOrKeyDoNothingAndReportIt) {
  const Bytes key(32, 0x11);
  const Bytes in(64, 0x22);
  const unsigned char iv[32] = {};
  // The 0xEE fill is compared once at the end, so a write by any of the refused calls below shows
  // up. 64 bytes hold the four 16-byte blocks those calls ask for.
  Bytes out(64, 0xEE);
  const Bytes untouched = out;

  AES unset;  // no SetParameters
  EXPECT_FALSE(unset.StartEncryption(key.data()));
  EXPECT_FALSE(unset.StartDecryption(key.data()));
  EXPECT_FALSE(unset.Encrypt(in.data(), out.data(), 4, AES::CBC, iv));
  EXPECT_FALSE(unset.Decrypt(in.data(), out.data(), 4, AES::ECB, iv));
  EXPECT_FALSE(unset.EncryptBlock(in.data(), out.data()));
  EXPECT_FALSE(unset.DecryptBlock(in.data(), out.data()));

  AES badLength;
  // The refusal itself is checked in the test above; here it matters that the object stays
  // unusable afterwards.
  badLength.SetParameters(128, 100);
  EXPECT_FALSE(badLength.StartEncryption(key.data()));
  EXPECT_FALSE(badLength.Encrypt(in.data(), out.data(), 4, AES::ECB, iv));

  AES noKey;  // parameters, but no Start call
  ASSERT_TRUE(noKey.SetParameters(128, 128));
  EXPECT_FALSE(noKey.Encrypt(in.data(), out.data(), 4, AES::ECB, iv));
  // The lengths are valid at this point, so the null key is the only ground for refusal.
  EXPECT_FALSE(noKey.StartEncryption(nullptr));

  AES wrongDirection;  // keyed to encipher, asked to decipher (and the other way round)
  ASSERT_TRUE(wrongDirection.SetParameters(128, 128));
  ASSERT_TRUE(wrongDirection.StartEncryption(key.data()));
  EXPECT_FALSE(wrongDirection.Decrypt(in.data(), out.data(), 4, AES::CBC, iv));
  EXPECT_FALSE(wrongDirection.DecryptBlock(in.data(), out.data()));
  // The same object may be keyed again for the other direction; from then on the earlier direction
  // is the refused one.
  ASSERT_TRUE(wrongDirection.StartDecryption(key.data()));
  EXPECT_FALSE(wrongDirection.Encrypt(in.data(), out.data(), 4, AES::CBC, iv));

  AES keyed;  // unknown mode, missing vector or buffers
  ASSERT_TRUE(keyed.SetParameters(128, 128));
  ASSERT_TRUE(keyed.StartEncryption(key.data()));
  // Key, buffers and vector are all good here, which leaves the mode as the only cause of the
  // refusal.
  EXPECT_FALSE(keyed.Encrypt(in.data(), out.data(), 4, static_cast<AES::BlockMode>(2), iv));
  EXPECT_FALSE(keyed.Encrypt(in.data(), out.data(), 4, static_cast<AES::BlockMode>(-1), iv));
  EXPECT_FALSE(keyed.Encrypt(in.data(), out.data(), 4, AES::CBC, nullptr));
  // ECB with a vector supplied, so that only the missing buffer can cause the refusal.
  EXPECT_FALSE(keyed.Encrypt(nullptr, out.data(), 4, AES::ECB, iv));
  EXPECT_FALSE(keyed.Encrypt(in.data(), nullptr, 4, AES::ECB, iv));

  EXPECT_EQ(out, untouched);
}

// No blocks is a success rather than misuse: the calls return true, in both modes and both
// directions, and leave the output alone.
TEST(AesMisuse, ZeroBlocksWriteNothing) {
  const Bytes key(16, 0x5A);
  const unsigned char in[16] = {1, 2, 3}, iv[16] = {};
  unsigned char out[16];
  // The fill differs from every byte of `in`, so even a plain copy of the input would be noticed.
  std::memset(out, 0xEE, sizeof out);
  for (AES::BlockMode mode : {AES::ECB, AES::CBC}) {
    AES enc, dec;
    ASSERT_TRUE(enc.SetParameters(128, 128));
    ASSERT_TRUE(dec.SetParameters(128, 128));
    ASSERT_TRUE(enc.StartEncryption(key.data()));
    ASSERT_TRUE(dec.StartDecryption(key.data()));
    EXPECT_TRUE(enc.Encrypt(in, out, 0, mode, iv));
    EXPECT_TRUE(dec.Decrypt(in, out, 0, mode, iv));
  }
  for (unsigned char b : out) EXPECT_EQ(b, 0xEE);
}

// ---------------------------------------------------------------- against wolfSSL

struct WolfAes {
  Aes aes;
  // Holds wolfSSL's context for one pass in one direction. wolfSSL keeps the running CBC vector
  // inside the context, so each message needs a new object. A constructor cannot use ASSERT_,
  // which returns from the function, hence EXPECT_.
  WolfAes(const Bytes& key, const Bytes& iv, int dir) {
    EXPECT_EQ(wc_AesInit(&aes, nullptr, INVALID_DEVID), 0);
    EXPECT_EQ(wc_AesSetKey(&aes, key.data(), static_cast<word32>(key.size()), iv.data(), dir), 0);
  }
  ~WolfAes() { wc_AesFree(&aes); }
};

TEST(AesAgainstWolfSsl, RandomDataEveryKeyLengthSeveralSizes) {
  // A fixed seed gives the same data on every run, so a failure can be repeated.
  std::mt19937 rng(20261217);
  // The generator is captured by reference so that each call continues the sequence; key, vector
  // and plain text thus differ from one another.
  auto random = [&rng](size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    return b;
  };
  for (int keyBits : {128, 192, 256}) {
    // From a single block up to 4096 * 16 = 65536 bytes, with odd counts such as 3 and 257 among
    // them.
    for (size_t blocks : {1u, 2u, 3u, 16u, 257u, 4096u}) {
      SCOPED_TRACE("key " + std::to_string(keyBits) + " blocks " + std::to_string(blocks));
      // wolfSSL implements AES proper, whose block is always 128 bits; the vector is therefore 16
      // bytes and only the key length varies.
      const Bytes key = random(static_cast<size_t>(keyBits / 8)), iv = random(16), plain = random(16 * blocks);

      Bytes theirs(plain.size()), ours(plain.size());
      {
        WolfAes w(key, iv, AES_ENCRYPTION);
        ASSERT_EQ(wc_AesCbcEncrypt(&w.aes, theirs.data(), plain.data(), static_cast<word32>(plain.size())), 0);
      }
      AES enc;
      ASSERT_TRUE(enc.SetParameters(keyBits, 128));
      ASSERT_TRUE(enc.StartEncryption(key.data()));
      ASSERT_TRUE(enc.Encrypt(plain.data(), ours.data(), blocks, AES::CBC, iv.data()));
      EXPECT_EQ(ours, theirs);

      // wolfSSL deciphers what we enciphered, and we decipher (in place) what it enciphered.
      Bytes back(plain.size());
      {
        WolfAes w(key, iv, AES_DECRYPTION);
        ASSERT_EQ(wc_AesCbcDecrypt(&w.aes, back.data(), ours.data(), static_cast<word32>(ours.size())), 0);
      }
      EXPECT_EQ(back, plain);
      AES dec;
      ASSERT_TRUE(dec.SetParameters(keyBits, 128));
      ASSERT_TRUE(dec.StartDecryption(key.data()));
      // This overwrites `theirs` with plain text, so it must come after the comparison with
      // `ours`.
      ASSERT_TRUE(dec.Decrypt(theirs.data(), theirs.data(), blocks, AES::CBC, iv.data()));
      EXPECT_EQ(theirs, plain);
    }
  }
}

// Objects on several threads at once, the first of them building the shared tables.
TEST(AesThreads, IndependentObjectsOnSeveralThreads) {
  const Bytes key = Hex("000102030405060708090a0b0c0d0e0f");
  const Bytes plain = Hex("00112233445566778899aabbccddeeff");
  const Bytes expected = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");
  // One counter per thread: each writes only its own element, so no lock is needed.
  std::vector<int> good(8, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < good.size(); ++t)
    threads.emplace_back([&, t] {
      // A new object each time round, so setting lengths and expanding the key also run
      // concurrently, not just the enciphering.
      for (int i = 0; i < 200; ++i) {
        AES aes;
        unsigned char out[16];
        // The && order matters: `out` is uninitialised until EncryptBlock succeeds, and is
        // compared only then.
        if (aes.SetParameters(128, 128) && aes.StartEncryption(key.data()) && aes.EncryptBlock(plain.data(), out) &&
            Bytes(out, out + 16) == expected)
          ++good[t];
      }
    });
  // The counters may be read only after every join. The threads also use locals of this function
  // by reference, and destroying an unjoined std::thread ends the program.
  for (auto& th : threads) th.join();
  // A count below 200 means that thread had a refused call or a wrong block.
  for (int g : good) EXPECT_EQ(g, 200);
}

}  // namespace
