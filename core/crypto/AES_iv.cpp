#include "core/crypto/AES_iv.h"

#include <cstring>

namespace {

// ---------------------------------------------------------------- shared tables

// Product in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (0x11B).
uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  while (b != 0) {
    if (b & 1) p ^= a;
    a = static_cast<uint8_t>((a & 0x80) ? (a << 1) ^ 0x1B : a << 1);
    b >>= 1;
  }
  return p;
}

uint8_t Rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }
uint32_t Rotl32(uint32_t x, int n) { return n == 0 ? x : (x << n) | (x >> (32 - n)); }

uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t{b0} | uint32_t{b1} << 8 | uint32_t{b2} << 16 | uint32_t{b3} << 24;
}

// Everything the rounds look up, computed once per process. Bytes sit in words little-endian
// (byte 0 of a state column is the low byte), so one state column is one word.
struct Tables {
  uint8_t sbox[256];
  uint8_t invSbox[256];
  uint8_t rcon[59];
  uint32_t te[4][256];  // SubBytes + MixColumns for the byte in row 0..3 of a column
  uint32_t fe[4][256];  // final round: S-box value alone in byte 0..3
  uint32_t td[4][256];  // InvSubBytes + InvMixColumns
  uint32_t fd[4][256];  // final inverse round: inverse S-box value alone in byte 0..3

  Tables() {
    // Multiplicative inverses by search (0 has none and maps to 0), then the affine map.
    uint8_t inverse[256] = {0};
    for (int x = 1; x < 256; ++x)
      for (int y = 1; y < 256; ++y)
        if (Mul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
          inverse[x] = static_cast<uint8_t>(y);
          break;
        }
    for (int x = 0; x < 256; ++x) {
      const uint8_t b = inverse[x];
      sbox[x] = static_cast<uint8_t>(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
    }
    for (int x = 0; x < 256; ++x) invSbox[sbox[x]] = static_cast<uint8_t>(x);

    rcon[0] = 0;
    rcon[1] = 1;
    for (int i = 2; i < 59; ++i) rcon[i] = Mul(rcon[i - 1], 2);

    for (int x = 0; x < 256; ++x) {
      const uint8_t s = sbox[x];
      const uint8_t t = invSbox[x];
      const uint32_t e = Word(Mul(s, 2), s, s, Mul(s, 3));
      const uint32_t d = Word(Mul(t, 0x0E), Mul(t, 0x09), Mul(t, 0x0D), Mul(t, 0x0B));
      for (int r = 0; r < 4; ++r) {
        te[r][x] = Rotl32(e, 8 * r);
        td[r][x] = Rotl32(d, 8 * r);
        fe[r][x] = uint32_t{s} << (8 * r);
        fd[r][x] = uint32_t{t} << (8 * r);
      }
    }
  }
};

// Built on first use; C++ guarantees a function-local static is initialised exactly once even
// when several threads arrive together, and nothing in the build can fail.
const Tables& Shared() {
  static const Tables tables;
  return tables;
}

// ---------------------------------------------------------------- block routines

inline uint32_t Load(const unsigned char* p) { return Word(p[0], p[1], p[2], p[3]); }

inline void Store(unsigned char* p, uint32_t w) {
  p[0] = static_cast<unsigned char>(w);
  p[1] = static_cast<unsigned char>(w >> 8);
  p[2] = static_cast<unsigned char>(w >> 16);
  p[3] = static_cast<unsigned char>(w >> 24);
}

inline uint8_t B0(uint32_t w) { return static_cast<uint8_t>(w); }
inline uint8_t B1(uint32_t w) { return static_cast<uint8_t>(w >> 8); }
inline uint8_t B2(uint32_t w) { return static_cast<uint8_t>(w >> 16); }
inline uint8_t B3(uint32_t w) { return static_cast<uint8_t>(w >> 24); }

// Row shifts of ShiftRows: rows 1, 2, 3 move by 1, 2, 3 columns, or by 1, 3, 4 for 8-word blocks.
template <int NB>
struct Shift {
  static constexpr int c1 = 1, c2 = NB == 8 ? 3 : 2, c3 = NB == 8 ? 4 : 3;
};

// One block: input whitening, Nr - 1 table rounds (four lookups per column), final round.
// The whole input is read before anything is written, so in == out is fine.
template <int NB>
void EncryptOne(const Tables& t, const uint32_t* rk, int nr, const unsigned char* in, unsigned char* out) {
  constexpr int c1 = Shift<NB>::c1, c2 = Shift<NB>::c2, c3 = Shift<NB>::c3;
  uint32_t s[NB], u[NB];
  for (int j = 0; j < NB; ++j) s[j] = Load(in + 4 * j) ^ rk[j];
  for (int r = 1; r < nr; ++r) {
    rk += NB;
#pragma GCC unroll 8
    for (int j = 0; j < NB; ++j)
      u[j] = t.te[0][B0(s[j])] ^ t.te[1][B1(s[(j + c1) % NB])] ^ t.te[2][B2(s[(j + c2) % NB])] ^
             t.te[3][B3(s[(j + c3) % NB])] ^ rk[j];
#pragma GCC unroll 8
    for (int j = 0; j < NB; ++j) s[j] = u[j];
  }
  rk += NB;
  for (int j = 0; j < NB; ++j)
    Store(out + 4 * j, t.fe[0][B0(s[j])] ^ t.fe[1][B1(s[(j + c1) % NB])] ^ t.fe[2][B2(s[(j + c2) % NB])] ^
                           t.fe[3][B3(s[(j + c3) % NB])] ^ rk[j]);
}

// The equivalent inverse cipher: same shape, inverse tables, round keys from the last backwards
// (the inner ones already passed through InvMixColumns by StartDecryption).
template <int NB>
void DecryptOne(const Tables& t, const uint32_t* rk, int nr, const unsigned char* in, unsigned char* out) {
  constexpr int c1 = NB - Shift<NB>::c1, c2 = NB - Shift<NB>::c2, c3 = NB - Shift<NB>::c3;
  uint32_t s[NB], u[NB];
  rk += nr * NB;
  for (int j = 0; j < NB; ++j) s[j] = Load(in + 4 * j) ^ rk[j];
  for (int r = nr - 1; r > 0; --r) {
    rk -= NB;
#pragma GCC unroll 8
    for (int j = 0; j < NB; ++j)
      u[j] = t.td[0][B0(s[j])] ^ t.td[1][B1(s[(j + c1) % NB])] ^ t.td[2][B2(s[(j + c2) % NB])] ^
             t.td[3][B3(s[(j + c3) % NB])] ^ rk[j];
#pragma GCC unroll 8
    for (int j = 0; j < NB; ++j) s[j] = u[j];
  }
  rk -= NB;
  for (int j = 0; j < NB; ++j)
    Store(out + 4 * j, t.fd[0][B0(s[j])] ^ t.fd[1][B1(s[(j + c1) % NB])] ^ t.fd[2][B2(s[(j + c2) % NB])] ^
                           t.fd[3][B3(s[(j + c3) % NB])] ^ rk[j]);
}

template <int NB>
void EncryptRun(const uint32_t* rk, int nr, const unsigned char* in, unsigned char* out, unsigned long blocks,
                AES::BlockMode mode, const unsigned char* iv) {
  constexpr int bytes = 4 * NB;
  const Tables& t = Shared();
  if (mode == AES::ECB) {
    for (unsigned long k = 0; k < blocks; ++k, in += bytes, out += bytes) EncryptOne<NB>(t, rk, nr, in, out);
    return;
  }
  // The chain starts from a copy: the caller's vector stays as it was.
  unsigned char chain[bytes];
  std::memcpy(chain, iv, bytes);
  for (unsigned long k = 0; k < blocks; ++k, in += bytes, out += bytes) {
    for (int i = 0; i < bytes; ++i) chain[i] ^= in[i];
    EncryptOne<NB>(t, rk, nr, chain, out);
    std::memcpy(chain, out, bytes);
  }
}

template <int NB>
void DecryptRun(const uint32_t* rk, int nr, const unsigned char* in, unsigned char* out, unsigned long blocks,
                AES::BlockMode mode, const unsigned char* iv) {
  constexpr int bytes = 4 * NB;
  const Tables& t = Shared();
  if (mode == AES::ECB) {
    for (unsigned long k = 0; k < blocks; ++k, in += bytes, out += bytes) DecryptOne<NB>(t, rk, nr, in, out);
    return;
  }
  // Each cipher block is saved before its plain text is written, so deciphering in place
  // (out == in) still chains from the right block.
  unsigned char chain[bytes], cipher[bytes];
  std::memcpy(chain, iv, bytes);
  for (unsigned long k = 0; k < blocks; ++k, in += bytes, out += bytes) {
    std::memcpy(cipher, in, bytes);
    DecryptOne<NB>(t, rk, nr, cipher, out);
    for (int i = 0; i < bytes; ++i) out[i] ^= chain[i];
    std::memcpy(chain, cipher, bytes);
  }
}

int WordsOf(int bits) { return (bits == 128 || bits == 192 || bits == 256) ? bits / 32 : 0; }

}  // namespace

// ---------------------------------------------------------------- AES

AES::AES() { Shared(); }

bool AES::SetParameters(int keyLength, int blockLength) {
  Nb = Nk = Nr = 0;
  keyed_ = Keyed::None;
  const int nk = WordsOf(keyLength), nb = WordsOf(blockLength);
  if (nk == 0 || nb == 0) return false;
  Nk = nk;
  Nb = nb;
  Nr = 6 + (nk > nb ? nk : nb);  // 10, 12 or 14
  return true;
}

void AES::KeyExpansion(const unsigned char* key) {
  const Tables& t = Shared();
  auto subWord = [&t](uint32_t w) { return Word(t.sbox[B0(w)], t.sbox[B1(w)], t.sbox[B2(w)], t.sbox[B3(w)]); };
  const int total = Nb * (Nr + 1);
  for (int i = 0; i < Nk; ++i) roundKeys_[i] = Load(key + 4 * i);
  for (int i = Nk; i < total; ++i) {
    uint32_t w = roundKeys_[i - 1];
    if (i % Nk == 0)
      w = subWord((w >> 8) | (w << 24)) ^ t.rcon[i / Nk];  // RotWord: byte 1 becomes byte 0
    else if (Nk > 6 && i % Nk == 4)
      w = subWord(w);
    roundKeys_[i] = roundKeys_[i - Nk] ^ w;
  }
}

bool AES::StartEncryption(const unsigned char* key) {
  keyed_ = Keyed::None;
  if (Nk == 0 || key == nullptr) return false;
  KeyExpansion(key);
  keyed_ = Keyed::Encrypt;
  return true;
}

bool AES::StartDecryption(const unsigned char* key) {
  keyed_ = Keyed::None;
  if (Nk == 0 || key == nullptr) return false;
  KeyExpansion(key);
  // InvMixColumns of a word, by way of the decryption tables (which apply the inverse S-box
  // first, undone here by the S-box).
  const Tables& t = Shared();
  for (int i = Nb; i < Nb * Nr; ++i) {
    const uint32_t w = roundKeys_[i];
    roundKeys_[i] = t.td[0][t.sbox[B0(w)]] ^ t.td[1][t.sbox[B1(w)]] ^ t.td[2][t.sbox[B2(w)]] ^ t.td[3][t.sbox[B3(w)]];
  }
  keyed_ = Keyed::Decrypt;
  return true;
}

bool AES::Encrypt(const unsigned char* in, unsigned char* out, unsigned long blocks, BlockMode mode,
                  const unsigned char* iv) {
  if (keyed_ != Keyed::Encrypt || (mode != ECB && mode != CBC)) return false;
  if (blocks == 0) return true;
  if (in == nullptr || out == nullptr || (mode == CBC && iv == nullptr)) return false;
  switch (Nb) {
    case 4: EncryptRun<4>(roundKeys_, Nr, in, out, blocks, mode, iv); break;
    case 6: EncryptRun<6>(roundKeys_, Nr, in, out, blocks, mode, iv); break;
    case 8: EncryptRun<8>(roundKeys_, Nr, in, out, blocks, mode, iv); break;
    default: return false;
  }
  return true;
}

bool AES::Decrypt(const unsigned char* in, unsigned char* out, unsigned long blocks, BlockMode mode,
                  const unsigned char* iv) {
  if (keyed_ != Keyed::Decrypt || (mode != ECB && mode != CBC)) return false;
  if (blocks == 0) return true;
  if (in == nullptr || out == nullptr || (mode == CBC && iv == nullptr)) return false;
  switch (Nb) {
    case 4: DecryptRun<4>(roundKeys_, Nr, in, out, blocks, mode, iv); break;
    case 6: DecryptRun<6>(roundKeys_, Nr, in, out, blocks, mode, iv); break;
    case 8: DecryptRun<8>(roundKeys_, Nr, in, out, blocks, mode, iv); break;
    default: return false;
  }
  return true;
}

bool AES::EncryptBlock(const unsigned char* in, unsigned char* out) {
  return Encrypt(in, out, 1, ECB, nullptr);
}

bool AES::DecryptBlock(const unsigned char* in, unsigned char* out) {
  return Decrypt(in, out, 1, ECB, nullptr);
}
