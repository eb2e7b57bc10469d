// The clipboard's text is read within its memory block: another program may
// put text there without a NUL at its end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/window/win32/win32_support.h"

namespace {

// A movable block of exactly `bytes` bytes holding the text's first bytes
// (the text has at least that many).
HGLOBAL Block(const std::wstring& text, std::size_t bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (block == nullptr) return nullptr;
  std::memcpy(GlobalLock(block), text.data(), bytes);
  GlobalUnlock(block);
  return block;
}

TEST(ClipboardText, EndsAtItsNulOrAtTheEndOfItsBlock) {
  struct {
    const wchar_t* text;
    std::size_t bytes;
    const wchar_t* read;
  } const cases[] = {
      {L"13800138000", 24, L"13800138000"},  // ended by its NUL
      {L"1380013xxxx", 14, L"1380013"},      // no NUL in the block
      {L"1380013xxxx", 15, L"1380013"},      // half a character left over
      {L"138\0"
       L"0013",
       16, L"138"},                   // a NUL within
      {L"号码查询", 8, L"号码查询"},  // not ASCII, no NUL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "block of " << c.bytes << " bytes");
    const std::wstring source(c.text, (c.bytes + 1) / sizeof(wchar_t));
    HGLOBAL block = Block(source, c.bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), c.bytes);
    EXPECT_EQ(platform::win32::全局块文本(block), c.read);
    GlobalFree(block);
  }
}

TEST(ClipboardText, ABlockThatCannotBeLockedHasNoText) {
  HGLOBAL discarded = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 16);
  ASSERT_NE(discarded, nullptr);
  GlobalDiscard(discarded);
  EXPECT_EQ(platform::win32::全局块文本(discarded), L"");
  GlobalFree(discarded);
}

}  // namespace
