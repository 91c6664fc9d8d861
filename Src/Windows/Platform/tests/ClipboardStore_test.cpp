// The in-process clipboard: one opener at a time, data only while open, registered formats.
#include <gtest/gtest.h>

#include "ClipboardStore.h"

using namespace win;

TEST(ClipboardStoreTest, HoldsBlocksByFormatForOneOpenerAtATime) {
  CClipboardStore store;
  EXPECT_FALSE(store.SetData(kCfText, {1})) << "closed";
  ASSERT_TRUE(store.Open());
  EXPECT_FALSE(store.Open()) << "held by another";
  EXPECT_TRUE(store.SetData(kCfText, {'h', 'i', 0}));
  // An empty block is still a block: its format must show as available below.
  EXPECT_TRUE(store.SetData(kCfDib, {}));
  store.Close();
  // Which formats are there may be asked while the store is closed; the data may not.
  EXPECT_TRUE(store.IsFormatAvailable(kCfDib));
  EXPECT_EQ(store.GetData(kCfText), nullptr) << "closed";
  ASSERT_TRUE(store.Open());
  ASSERT_NE(store.GetData(kCfText), nullptr);
  // The terminating zero counts as data: two letters and the zero make 3.
  EXPECT_EQ(store.GetData(kCfText)->size(), 3u);
  EXPECT_EQ(store.GetData(kCfHdrop), nullptr);
  EXPECT_TRUE(store.Empty());
  EXPECT_FALSE(store.IsFormatAvailable(kCfText));
  store.Close();
  // Emptying needs the store open, just as setting data does.
  EXPECT_FALSE(store.Empty());
}

TEST(ClipboardStoreTest, RegisteredFormatsKeepTheirNumberWhateverTheCase) {
  CClipboardStore store;
  const unsigned effect = store.RegisterFormat(L"Preferred DropEffect");
  EXPECT_GE(effect, kFirstRegisteredFormat);
  // The second spelling must find the first one's number instead of taking a new one.
  EXPECT_EQ(store.RegisterFormat(L"preferred dropeffect"), effect);
  EXPECT_NE(store.RegisterFormat(L"Shell IDList Array"), effect);
}
