// Text and number helpers, character classes, hex chains and CRC-16/XMODEM.
//
// Free functions without state: every result is returned by value, so the protocol worker and
// the GUI thread may call them at the same time. Characters are 8-bit; where a test is "signed",
// bytes 0x80-0xFF count as below 32 (they are compared as signed char explicitly).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// ---- characters and nibbles ----
unsigned char nibble2ascii(unsigned char value);  // low 4 bits as '0'-'9', 'A'-'F'
unsigned char ascii2nibble(unsigned char c);      // hex digit value, any other byte gives 0
bool IsHexValue(unsigned char c);
bool ishexchar(char c);
bool isdigitchar(char c);
bool isletterchar(char c);
bool isprnchar(char c);  // 32..127, signed: bytes from 0x80 are false
char SetMinorCase(char c);
uint32_t Get_Mask(unsigned char n);  // 1 << (n mod 32)
unsigned char SwapA(unsigned char b);
unsigned char TextEditAsciiToLcd(unsigned char c);
unsigned char LcdtoLatin1(unsigned char c);

// ---- text comparison ----
unsigned char StrCmp(const char* a, const char* b);

// ---- hex chains ----
// Reads hex characters from text (until NUL, or `limit` characters when limit != 0) into bytes,
// high nibble first; any other character counts as 0. Never writes more than `capacity` bytes:
// reading stops before a character whose byte would not fit. Returns the characters read.
int AsciiChainToHex(const char* text, unsigned char* bytes, size_t capacity, int limit = 0);
// n upper-case hex characters of the bytes (n nibbles, high nibble first).
std::string HexChainToAscii(const unsigned char* bytes, int n);
unsigned char* Push_ChainNibble(unsigned char* bytes, int position, unsigned char nibble);

// ---- numbers to text ----
std::string iToS(int value);
std::string iToS(long value);
std::string iToS(unsigned int value);
std::string iToH(unsigned int value);             // "%X", all 32 bits
std::string iToH(unsigned int value, int width);  // widths 2,3,4: low 16 bits padded; 8: all 32 bits padded; else ""

// ---- text to numbers (locale-free) ----
int sToI(const std::string& text);
int hToI(const std::string& text);
bool isHexString(const std::string& text);
bool isNumberString(const std::string& text, bool allowSignAndPoint = false);
int getver(const std::string& date);  // day + 31 * month + 365 * year of "d/m/y"; missing parts count 0
// A device address typed by the user: 1 to 8 hex digits, optionally behind "0x" or "0X", with
// blanks around it ignored. Anything else ("", "8000h", nine digits, "0x") is refused (false, value
// untouched), so that nothing is sent to an address the user did not mean. Every command that
// takes a typed address reads it with this.
bool ReadDeviceAddress(const std::string& text, uint32_t* value);
// A whole number typed by the user: decimal digits only, blanks around them ignored. Anything
// else ("", a sign, a point, "0x50", "80x") is refused (false, value untouched); digits beyond an
// int read as the largest int, for the caller's own upper bound to refuse or cap.
bool ReadTypedCount(const std::string& text, int* value);

// ---- byte order of hex identifiers ----
std::string LE2BEHexSN(const std::string& text);
std::string LE2BEHexAPPID(const std::string& text);  // 4 or more characters: pairs 2, 1 of the first 4

// ---- memory map ----
std::string MapEepToFlash(const std::string& address, bool upper);

// ---- attribute lookup ----
std::string getAtrVal(const std::string& text, const std::string& name);

// ---- dates and times (local time zone) ----
// NowTime is the locale's time representation ("%X"), a display text; characters outside
// Latin-1 become '?'. NowDate is "mm/dd/yy" for language "en", "dd/mm/yy" otherwise; numbers
// never depend on the locale. The forms taking `when` format that moment instead of now.
std::string NowTime();
std::string NowTime(std::time_t when);
std::string NowDate(const std::string& language);
std::string NowDate(const std::string& language, std::time_t when);

// (Listing the PC's serial ports belongs to the serial layer, platform/Serial*.h.)

// ---- CRC-16/XMODEM (poly 0x1021, init 0, no reflection); out[0] high byte, out[1] low byte ----
void CalcCRC(const unsigned char* bytes, int length, unsigned char out[2]);
uint16_t Crc16Xmodem(const unsigned char* bytes, size_t length);
