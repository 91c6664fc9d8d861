// The question asked for each item whose name is taken at its target: who is asked, with what,
// a move that completes only once every file of a merged folder went, and the next free name
// of an item kept beside its namesake.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "FileTransfer.h"

namespace fs = std::filesystem;

// Gives each test a fresh folder under /tmp, removed afterwards; the names passed to File, Read
// and At are relative to it.
class FileTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-transfer-XXXXXX";
    m_root = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(m_root); }
  void File(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(At(name)).parent_path());
    std::ofstream(At(name)) << text;
  }
  // A missing file reads as "", so comparing it with the expected text fails without a separate
  // check.
  std::string Read(const std::string& name) {
    std::ifstream in(At(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string At(const std::string& name) const { return m_root + "/" + name; }
  std::string m_root;
};

// Two passes over one tree: the first answers Skip, the second Replace, and the second works on
// what the first left behind.
TEST_F(FileTransferTest, EachFileAlreadyThereIsAskedAboutAndAMoveCompletesOnlyWhenAllWent) {
  File("from/top.jpg", "new top");
  File("from/album/a.jpg", "new a");
  File("from/album/b.jpg", "new b");
  File("to/top.jpg", "old top");
  File("to/album/a.jpg", "old a");
  using Asked = std::tuple<std::string, std::string, bool>;
  std::vector<Asked> asked;
  ClashAnswer answer = ClashAnswer::Skip;
  // Captures answer by reference, so assigning to it later changes the reply of this same
  // question.
  const ClashQuestion clash = [&](const std::string& source, const std::string& target, bool merged) {
    asked.emplace_back(source, target, merged);
    return answer;
  };
  bool moved = false;
  std::vector<std::string> leftOut;
  EXPECT_FALSE(TransferFiles({At("from/top.jpg"), At("from/album")}, At("to"), true, clash, &moved, &leftOut));
  // True although the call returned false, since b.jpg did go.
  EXPECT_TRUE(moved);
  // Neither b.jpg, whose name is free, nor the album folder itself, which is merged, is asked
  // about. The flag is true only for the file met inside the merged folder.
  EXPECT_EQ(asked, (std::vector<Asked>{{At("from/top.jpg"), At("to/top.jpg"), false},
                                       {At("from/album/a.jpg"), At("to/album/a.jpg"), true}}));
  // The album is listed as the item that was passed in, not as the one file skipped inside it.
  EXPECT_EQ(leftOut, (std::vector<std::string>{At("from/top.jpg"), At("from/album")}));
  EXPECT_EQ(Read("to/top.jpg"), "old top");
  EXPECT_EQ(Read("to/album/a.jpg"), "old a");
  EXPECT_EQ(Read("to/album/b.jpg"), "new b");
  EXPECT_TRUE(fs::exists(At("from/album/a.jpg"))) << "a folder not merged whole stays";

  answer = ClashAnswer::Replace;
  EXPECT_TRUE(TransferFiles({At("from/top.jpg"), At("from/album")}, At("to"), true, clash, &moved, &leftOut));
  // The list still held two entries from the first call, so finding it empty shows that each call
  // starts it afresh.
  EXPECT_TRUE(leftOut.empty());
  EXPECT_EQ(Read("to/top.jpg"), "new top");
  EXPECT_EQ(Read("to/album/a.jpg"), "new a");
  EXPECT_FALSE(fs::exists(At("from/album")));
  EXPECT_FALSE(fs::exists(At("from/top.jpg")));
}

TEST_F(FileTransferTest, KeepingBothGivesTheNewItemTheNextFreeNameAndNeverReplaces) {
  // Two cards' IMG_0001.JPG, a folder where a file has its name, and a file where a folder has.
  File("card1/IMG_0001.JPG", "first card");
  File("card2/IMG_0001.JPG", "second card");
  File("card3/IMG_0001.JPG", "third card");
  File("from/album/a.jpg", "a");
  File("from/shots", "a file");
  File("to/album", "a file named album");
  File("to/shots/x.jpg", "x");
  const ClashQuestion keepBoth = [](const std::string&, const std::string&, bool) { return ClashAnswer::KeepBoth; };
  // Copied, copied, moved.
  for (const char* card : {"card1", "card2", "card3"})
    EXPECT_TRUE(TransferFiles({At(std::string(card) + "/IMG_0001.JPG")}, At("to"), card[4] == '3', keepBoth));
  // The first card finds the name free, the second gets number 2, and the third goes on to 3
  // because 2 is taken by then.
  EXPECT_EQ(Read("to/IMG_0001.JPG"), "first card");
  EXPECT_EQ(Read("to/IMG_0001 (2).JPG"), "second card");
  EXPECT_EQ(Read("to/IMG_0001 (3).JPG"), "third card");
  // card[4] is the digit in the folder's name, so only card3's file was moved and has left its
  // source.
  EXPECT_FALSE(fs::exists(At("card3/IMG_0001.JPG")));
  // The copy has to come first, because the move takes the sources away.
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move);
    // Results left from the copying pass would occupy number 2 and push the moving pass on to the
    // next name.
    fs::remove_all(At("to/album (2)"));
    fs::remove_all(At("to/shots (2)"));
    EXPECT_TRUE(TransferFiles({At("from/album"), At("from/shots")}, At("to"), move, keepBoth));
    EXPECT_EQ(Read("to/album"), "a file named album");
    EXPECT_EQ(Read("to/album (2)/a.jpg"), "a");
    // A file and a folder of the same name are not merged: the newcomer takes the number,
    // whichever of the two it is.
    EXPECT_EQ(Read("to/shots/x.jpg"), "x");
    EXPECT_EQ(Read("to/shots (2)"), "a file");
    EXPECT_EQ(fs::exists(At("from/album")), !move);
  }
  // A move keeps both as well, and a taken name is never written through a link.
  File("from/link.jpg", "moved");
  // The link's target does not exist, so a check that followed the link would wrongly find the
  // name free.
  fs::create_symlink(At("elsewhere/link.jpg"), At("to/link.jpg"));
  EXPECT_TRUE(TransferFiles({At("from/link.jpg")}, At("to"), true, keepBoth));
  EXPECT_EQ(Read("to/link (2).jpg"), "moved");
  // Still absent, so nothing was created along the path the link points to.
  EXPECT_FALSE(fs::exists(At("elsewhere")));
  EXPECT_FALSE(fs::exists(At("from/link.jpg")));
}

// Only the last dot starts an extension, so archive.tar.gz becomes "archive.tar (2).gz". A dot at
// the start of the name does not count, and a folder has no extension, so trip.2024 gets its
// number at the end.
TEST(NumberedNameTest, TheNumberGoesBeforeTheExtension) {
  const struct {
    const char* name;
    bool folder;
    const char* numbered;
  } kCases[] = {
      {"IMG_0001.JPG", false, "IMG_0001 (2).JPG"}, {"archive.tar.gz", false, "archive.tar (2).gz"},
      {"README", false, "README (2)"},             {".hidden", false, ".hidden (2)"},
      {".hidden.jpg", false, ".hidden (2).jpg"},   {"trip.2024", true, "trip.2024 (2)"},
  };
  for (const auto& c : kCases) EXPECT_EQ(NumberedName(c.name, 2, c.folder), c.numbered) << c.name;
}
