// Flash image slots against real files in a temporary folder.
#include "model/FlashFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

// n bytes of a pattern that tells positions apart (byte i = i mod 251 + 1, never 0).
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // The period of 251 does not divide the 4096-byte unit, so data shifted by a whole unit would
  // not match. The values run from 1 to 251, which keeps real data apart from zero fill.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251 + 1);
  return s;
}

// Returns a slot with room for the given number of 4096-byte units. The caller owns it until it is
// handed to a group.
CFlashFile* Slot(int units) {
  auto* f = new CFlashFile;
  EXPECT_TRUE(f->SetLon(units));
  return f;
}

TEST(FlashFile, LoadsAtMostTheSlotsRoomAndReportsALargerFile) {
  TempDir dir;
  const std::string big = dir.file("big.flh"), small = dir.file("small.flh");
  ASSERT_TRUE(TempDir::Write(big, Pattern(10000)));
  ASSERT_TRUE(TempDir::Write(small, Pattern(5000)));
  std::unique_ptr<CFlashFile> slot(Slot(2));
  EXPECT_EQ(slot->GetBytes(), 8192);

  std::string name = big;
  slot->setFileName(name);
  // The loaded count stops at the slot's 8192 bytes, while GetFileLength still tells the 10000 on
  // disk; the difference is how a file that is too large shows.
  EXPECT_EQ(slot->GetBytesFile(), 8192);
  EXPECT_EQ(slot->GetFileLength(), 10000);
  EXPECT_TRUE(slot->IsTooLarge());
  const unsigned char* data = slot->GetFile();
  const std::string expect = Pattern(8192);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 8192), expect);
  // The spare bytes lie behind the slot's full room, so the data ends in zeros even when the file
  // fills the slot.
  for (int i = 0; i < CFlashFile::kSpare; ++i) ASSERT_EQ(data[8192 + i], 0) << "spare byte " << i;

  name = small;
  slot->setFileName(name);
  EXPECT_EQ(slot->GetBytesFile(), 5000) << "a new name reloads";
  EXPECT_FALSE(slot->IsTooLarge());
  // The pointer is fetched again because GetFile reloads the file, and one taken earlier should
  // not be relied on after that.
  data = slot->GetFile();
  EXPECT_EQ(data[4999], static_cast<unsigned char>(Pattern(5000)[4999]));
  // The earlier, larger file had a nonzero byte at this position, so a leftover from it would show
  // here.
  EXPECT_EQ(data[5000], 0) << "the byte after the data is 0";
}

TEST(FlashFile, SameNameKeepsTheLoadedBytes) {
  TempDir dir;
  const std::string path = dir.file("image.flh");
  ASSERT_TRUE(TempDir::Write(path, Pattern(3000)));
  std::unique_ptr<CFlashFile> slot(Slot(1));
  std::string name = path;
  slot->setFileName(name);
  ASSERT_EQ(slot->GetBytesFile(), 3000);

  // The file changes on disk; the same name keeps what was loaded, so it is not read again.
  ASSERT_TRUE(TempDir::Write(path, Pattern(100)));
  // A separate string with the same text is used, so the slot has to compare names by content.
  std::string same = path;
  slot->setFileName(same);
  EXPECT_EQ(slot->GetBytesFile(), 3000);

  // GetFile always reloads.
  slot->GetFile();
  // The count drops from 3000 to 100, the size the file was given after the first load.
  EXPECT_EQ(slot->GetBytesFile(), 100);
}

TEST(FlashFile, MissingEmptyOrUnreadableFilesLoadNothing) {
  TempDir dir;
  ASSERT_TRUE(TempDir::Write(dir.file("empty.flh"), ""));
  ASSERT_EQ(::mkfifo(dir.file("pipe.flh").c_str(), 0600), 0);  // opening it would block
  // In order: no name, a missing file, an empty file, a folder and a named pipe. The pipe means
  // the file type has to be checked before opening, as a plain open for reading waits for a
  // writer.
  const std::string names[] = {"", dir.file("missing.flh"), dir.file("empty.flh"), dir.path(), dir.file("pipe.flh")};
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    std::unique_ptr<CFlashFile> slot(Slot(4));
    std::string name = n;
    slot->setFileName(name);
    // A count of -1 means that no file could be loaded; a slot without room gives 0 for a file
    // that does exist.
    EXPECT_EQ(slot->GetBytesFile(), -1);
    const unsigned char* data = slot->GetFile();
    // Callers get a buffer in these cases too, so they can read its first byte without a null
    // check.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 0) << "an empty text";
    EXPECT_EQ(slot->GetBytesFile(), -1);
  }
}

TEST(FlashFile, SlotOfSizeZeroTakesNothing) {
  TempDir dir;
  ASSERT_TRUE(TempDir::Write(dir.file("a.flh"), Pattern(10)));
  std::unique_ptr<CFlashFile> slot(Slot(0));
  std::string name = dir.file("a.flh");
  slot->setFileName(name);
  EXPECT_EQ(slot->GetBytesFile(), 0);
  EXPECT_TRUE(slot->IsTooLarge());
}

TEST(FlashFile, ResetAndUnBook) {
  TempDir dir;
  ASSERT_TRUE(TempDir::Write(dir.file("a.flh"), Pattern(10)));
  std::unique_ptr<CFlashFile> slot(Slot(1));
  std::string name = dir.file("a.flh");
  slot->setFileName(name);
  slot->SetSelec(true);
  ASSERT_EQ(slot->GetBytesFile(), 10);

  ASSERT_TRUE(TempDir::Write(dir.file("a.flh"), Pattern(20)));
  // unBook drops the loaded bytes but keeps the name, so the next GetBytesFile reads the disk
  // again and finds 20 instead of 10. Reset, further down, also forgets the name and the
  // selection.
  slot->unBook();
  EXPECT_EQ(slot->GetFileName(), name);
  EXPECT_EQ(slot->GetBytesFile(), 20) << "dropped bytes are read again";

  slot->Reset();
  EXPECT_EQ(slot->GetFileName(), "");
  EXPECT_FALSE(slot->IsSelec());
  EXPECT_EQ(slot->GetBytesFile(), -1);
}

TEST(FlashFile, NumericSettersRefuseNegativeValues) {
  CFlashFile f;
  EXPECT_FALSE(f.SetIndex(-1));
  EXPECT_FALSE(f.SetSector(-2));
  EXPECT_FALSE(f.SetLon(-3));
  // 1 << 20 units of 4096 bytes make 2^32, more than a 32-bit count can hold.
  EXPECT_FALSE(f.SetLon(1 << 20)) << "4 GiB does not fit the byte count";
  EXPECT_EQ(f.GetIndex(), 0);
  EXPECT_EQ(f.GetSector(), 0);
  EXPECT_EQ(f.GetLon(), 0);
  EXPECT_TRUE(f.SetIndex(3));
  EXPECT_TRUE(f.SetSector(16));
  EXPECT_TRUE(f.SetLon(64));
  EXPECT_EQ(f.GetBytes(), 64 * 4096);
}

TEST(FlashFileGroup, SlotsByIndexAndId) {
  CFlashFileGr gr;
  // The group takes ownership of the slots added to it, so the test does not delete them.
  auto* a = new CFlashFile;
  a->SetId("fw");
  auto* b = new CFlashFile;
  b->SetId("Sound 1");
  EXPECT_EQ(gr.Addfilef(a), 0);
  EXPECT_EQ(gr.Addfilef(b), 1);
  // A null slot is not stored: the call returns the index of the last slot, and the count stays 2.
  EXPECT_EQ(gr.Addfilef(nullptr), 1);
  EXPECT_EQ(gr.GetNumFiles(), 2);
  EXPECT_EQ(gr.GetFile(0), a);
  EXPECT_EQ(gr.GetFile(-1), nullptr);
  EXPECT_EQ(gr.GetFile(2), nullptr);
  // Ids match exactly, so neither a different case nor a trailing space finds the slot.
  EXPECT_EQ(gr.GetFileById(wxString("Sound 1")), b);
  EXPECT_EQ(gr.GetFileById(wxString("sound 1")), nullptr);
  EXPECT_EQ(gr.GetFileById(wxString("Sound 1 ")), nullptr);
  EXPECT_EQ(gr.GetFileById(wxString("fw")), a);
}

TEST(FlashFileGroup, BytesOfSelectedSlots) {
  TempDir dir;
  ASSERT_TRUE(TempDir::Write(dir.file("a.flh"), Pattern(100)));
  ASSERT_TRUE(TempDir::Write(dir.file("b.flh"), Pattern(9000)));
  CFlashFileGr gr;
  EXPECT_EQ(gr.GetBytesFiles(), 0);
  CFlashFile* a = Slot(1);
  CFlashFile* b = Slot(2);
  CFlashFile* c = Slot(1);
  gr.Addfilef(a);
  gr.Addfilef(b);
  gr.Addfilef(c);
  std::string na = dir.file("a.flh"), nb = dir.file("b.flh"), nc = dir.file("none.flh");
  a->setFileName(na);
  b->setFileName(nb);
  c->setFileName(nc);
  EXPECT_EQ(gr.GetBytesFiles(), 0) << "nothing selected";
  a->SetSelec(true);
  b->SetSelec(true);
  // The second slot counts with the 8192 bytes it could load, not the 9000 of its file.
  EXPECT_EQ(gr.GetBytesFiles(), 100 + 8192);
  c->SetSelec(true);
  // This slot reports -1 for its missing file; adding that as it stands would make the sum one too
  // small.
  EXPECT_EQ(gr.GetBytesFiles(), 100 + 8192) << "a slot without a file adds nothing";

  EXPECT_TRUE(gr.Reset());
  EXPECT_EQ(gr.GetBytesFiles(), 0);
  // The slots themselves outlive the group's Reset, which is why this pointer can still be used.
  EXPECT_EQ(a->GetFileName(), "");
}

TEST(FlashFileGroup, AddressMustBeHexAndClearEmptiesTheGroup) {
  // Any non-null value would do: it lets the check after Clear tell a reset father from one that
  // was never set.
  CGroup* father = reinterpret_cast<CGroup*>(0x1);  // never dereferenced
  CFlashFileGr gr(father, wxString("Firmware"));
  EXPECT_TRUE(gr.SetAddress("8000"));
  // The address is bare hex digits without a prefix, and a refused text leaves "8000" in place.
  EXPECT_FALSE(gr.SetAddress("0x8000"));
  EXPECT_EQ(gr.GetAddress(), "8000");
  gr.SetId("Update Firmware");
  gr.SetUpl(4);
  gr.Addfilef(new CFlashFile);
  gr.Clear();
  EXPECT_EQ(gr.GetNumFiles(), 0);
  EXPECT_EQ(gr.GetFather(), nullptr);
  EXPECT_TRUE(gr.GetDescr().empty());
  EXPECT_EQ(gr.GetId(), "");
  EXPECT_EQ(gr.GetAddress(), "");
  EXPECT_EQ(gr.GetUpl(), 0);
}

}  // namespace
