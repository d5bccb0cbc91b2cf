// Rijndael block cipher: 128-, 192- or 256-bit keys and blocks, ECB or CBC with a caller's
// initialisation vector. With 128-bit blocks this is AES (FIPS-197).
//
// Use: construct, SetParameters(keyBits, blockBits), then StartEncryption(key) before Encrypt
// or StartDecryption(key) before Decrypt. One object serves one direction with one key; it is
// not shared between threads (the lookup tables behind it are shared and read-only, built once
// on first use by whichever thread comes first).
//
// Every operation reports whether it ran: on an object without valid parameters, without the
// key for its direction, with an unknown mode or with missing buffers it does nothing and
// returns false.
#pragma once

#include <cstdint>

class AES {
 public:
  enum BlockMode { ECB = 0, CBC = 1 };

  AES();

  // Lengths in bits, each 128, 192 or 256; anything else leaves the object unset (false).
  bool SetParameters(int keyLength, int blockLength);

  // Expands the first KeyWords() * 4 bytes of key, taken as they are.
  bool StartEncryption(const unsigned char* key);
  bool StartDecryption(const unsigned char* key);

  // Whole blocks of BlockWords() * 4 bytes. `out` may be `in` itself (in place) but must not
  // partly overlap it. In CBC the first block chains from `iv` (BlockWords() * 4 bytes), which
  // is left unchanged; ECB ignores it. 0 blocks writes nothing and succeeds.
  bool Encrypt(const unsigned char* in, unsigned char* out, unsigned long blocks, BlockMode mode,
               const unsigned char* iv);
  bool Decrypt(const unsigned char* in, unsigned char* out, unsigned long blocks, BlockMode mode,
               const unsigned char* iv);

  // One block with the current round keys.
  bool EncryptBlock(const unsigned char* in, unsigned char* out);
  bool DecryptBlock(const unsigned char* in, unsigned char* out);

  int BlockWords() const { return Nb; }  // 0 while unset
  int KeyWords() const { return Nk; }
  int Rounds() const { return Nr; }

 private:
  enum class Keyed { None, Encrypt, Decrypt };

  void KeyExpansion(const unsigned char* key);

  int Nb = 0;
  int Nk = 0;
  int Nr = 0;
  Keyed keyed_ = Keyed::None;
  uint32_t roundKeys_[(14 + 1) * 8] = {};
};
