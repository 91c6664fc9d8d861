// The question asked for each file already at its target: who is asked, with what, and a move
// that completes only once every file of a merged folder went.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "FileTransfer.h"

namespace fs = std::filesystem;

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
  std::string Read(const std::string& name) {
    std::ifstream in(At(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string At(const std::string& name) const { return m_root + "/" + name; }
  std::string m_root;
};

TEST_F(FileTransferTest, EachFileAlreadyThereIsAskedAboutAndAMoveCompletesOnlyWhenAllWent) {
  File("from/top.jpg", "new top");
  File("from/album/a.jpg", "new a");
  File("from/album/b.jpg", "new b");
  File("to/top.jpg", "old top");
  File("to/album/a.jpg", "old a");
  using Asked = std::tuple<std::string, std::string, bool>;
  std::vector<Asked> asked;
  bool answer = false;
  const ReplaceQuestion replace = [&](const std::string& source, const std::string& target, bool merged) {
    asked.emplace_back(source, target, merged);
    return answer;
  };
  bool moved = false;
  EXPECT_FALSE(TransferFiles({At("from/top.jpg"), At("from/album")}, At("to"), true, replace, &moved));
  EXPECT_TRUE(moved);
  EXPECT_EQ(asked, (std::vector<Asked>{{At("from/top.jpg"), At("to/top.jpg"), false},
                                       {At("from/album/a.jpg"), At("to/album/a.jpg"), true}}));
  EXPECT_EQ(Read("to/top.jpg"), "old top");
  EXPECT_EQ(Read("to/album/a.jpg"), "old a");
  EXPECT_EQ(Read("to/album/b.jpg"), "new b");
  EXPECT_TRUE(fs::exists(At("from/album/a.jpg"))) << "a folder not merged whole stays";

  answer = true;
  EXPECT_TRUE(TransferFiles({At("from/top.jpg"), At("from/album")}, At("to"), true, replace, &moved));
  EXPECT_EQ(Read("to/top.jpg"), "new top");
  EXPECT_EQ(Read("to/album/a.jpg"), "new a");
  EXPECT_FALSE(fs::exists(At("from/album")));
  EXPECT_FALSE(fs::exists(At("from/top.jpg")));
}
