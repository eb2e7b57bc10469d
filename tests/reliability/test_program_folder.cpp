// The window finds its skin and its database beside itself whatever the
// program's folder is called: a file-system path is bytes, and the
// connection text carries it exactly (a semicolon, a blank at the end, a
// character GBK lacks, bytes that are not UTF-8).
#include <gtest/gtest.h>

#include "tests/reliability/reliability_support.h"

namespace reliability {
namespace {

TEST(ProgramFolderName, TheWindowFindsItsDatabaseUnderAnyName) {
  const char* const names[] = {
      "semi;colon",
      "trailing blank ",
      " leading blank",
      "equals=sign",
      "\"quoted\"",
      "f\xC3\xB6n" /* ö */,
      "\xF0\x9F\x98\x80" /* an emoji */,
      "bad\xFF\xFE",
      "back\\slash",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ProgramFolder folder(name);
    WriteText(folder.db(), GoodDb());
    WindowSession session(folder.path());
    ASSERT_TRUE(session.loaded());
    const WindowSession::Lookup found = session.LookUp(QStringLiteral("13800138000"));
    EXPECT_EQ(found.result, kFoundLines);
    EXPECT_TRUE(found.boxes.empty());
    EXPECT_TRUE(session.Close());
  }
}

}  // namespace
}  // namespace reliability
