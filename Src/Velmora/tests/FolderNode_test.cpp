// Folder nodes on temporary trees: what a listing keeps and counts (only directories become
// nodes, only regular image files count; links, FIFOs, sockets, hidden and unconvertible names
// stay out), long names, paths that do not fit their buffer, and the path search that lists
// folders on its way down.
#include "FolderNode.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "ImageList.h"
#include "WideString.h"

namespace fs = std::filesystem;

namespace {
class FolderNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/velmora-nodes-XXXXXX";
    dir = mkdtemp(tmpl);
    ASSERT_TRUE(images.Create(Utf8ToWide(ProgramDir() + "/skin/foldertree.png").c_str(), 16));
    root.m_nType = CFolderNode::kFolderType;
    // Path parts carry their own closing slash, since GetPath joins them without adding one.
    root.m_strPathPart = Utf8ToWide(dir + "/").c_str();
  }
  void TearDown() override { fs::remove_all(dir); }
  // Creates missing parents too, and with a count of 0 just the folder. The files hold a single
  // "x", so a listing can count them as photos only by name and file type, not by content.
  void Files(const std::string& folder, int count, const std::string& extension) {
    fs::create_directories(dir + "/" + folder);
    for (int i = 0; i < count; ++i) std::ofstream(dir + "/" + folder + "/" + std::to_string(i) + extension) << "x";
  }
  // Keyed by the shown name, so two children with equal names would fall together and make the map
  // smaller than the child list.
  std::map<std::wstring, const CFolderNode*> Children(const CFolderNode& node) const {
    std::map<std::wstring, const CFolderNode*> children;
    for (const CTreeNode* child : node.m_rgpChildren) children[child->m_strName.c_str()] = static_cast<const CFolderNode*>(child);
    return children;
  }

  std::string dir;
  CTarnholtImageList images;
  CFolderNode root;
};

TEST_F(FolderNodeTest, AListingKeepsOnlyFoldersAndCountsOnlyRegularPhotos) {
  Files("seven", 7, ".jpg");
  Files("forty two", 42, ".png");
  Files("many", 150, ".JPG");
  Files("mixed", 1, ".jpg");
  std::ofstream(dir + "/mixed/notes.txt") << "x";
  Files("empty", 0, "");
  const std::string longName(200, 'n');
  Files(longName, 0, "");
  Files(".hidden", 3, ".jpg");
  // The lone byte E9 is not valid UTF-8, so this name cannot be converted and the folder gets no
  // node.
  Files("caf\xe9", 2, ".jpg");
  std::ofstream(dir + "/top.jpg") << "x";
  std::ofstream(dir + "/top.txt") << "x";
  fs::create_symlink(dir + "/seven", dir + "/link to seven");
  fs::create_symlink(dir + "/top.jpg", dir + "/link.jpg");
  // A link to its own folder: a listing that followed links would find the same tree again inside
  // it.
  fs::create_symlink(".", dir + "/loop");
  // The name ends like a photo's, so only the check for a regular file keeps it out of the count.
  ASSERT_EQ(mkfifo((dir + "/pipe.jpg").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir + "/socket";
  socketPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
  // Binding creates the socket's entry in the folder. Closing the socket later does not remove
  // that entry; TearDown does, with the whole tree.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

  SearchNode(&root, 2, &images);
  close(sock);
  // Only top.jpg counts here; top.txt, link.jpg and pipe.jpg do not, nor do the photos in
  // subfolders.
  EXPECT_EQ(root.m_nImageCount, 1);
  const auto children = Children(root);
  // 125 letters and two dots, 127 characters in place of 200.
  const std::wstring shortened = std::wstring(125, L'n') + L"..";
  const struct {
    std::wstring name;
    int count;
    int icon;
  } want[] = {{L"seven", 7, 5},       {L"forty two", 42, 5}, {L"many", 150, 5},
              {L"mixed", 1, 5},       {L"empty", 0, 4},      {shortened, 0, 4}};
  // Equal sizes show that nothing beyond the wanted names became a node: no link, FIFO, socket,
  // hidden folder or unconvertible name.
  ASSERT_EQ(children.size(), std::size(want));
  for (const auto& w : want) {
    ASSERT_TRUE(children.count(w.name)) << WideToUtf8(w.name);
    const CFolderNode* node = children.at(w.name);
    EXPECT_EQ(node->m_nType, CFolderNode::kFolderType);
    EXPECT_EQ(node->m_nImageCount, w.count) << WideToUtf8(w.name);
    EXPECT_EQ(node->m_pIcon, images[w.icon]) << WideToUtf8(w.name);
    EXPECT_EQ(node->m_pParent, &root);
  }
  // The path keeps the whole name that the tree shortens.
  EXPECT_EQ(children.at(shortened)->GetPath(), wxString::FromUTF8(dir + "/" + longName + "/"));
}

TEST_F(FolderNodeTest, AFolderThatCannotBeOpenedKeepsNoChildrenAndListingAgainRebuilds) {
  Files("a/inner", 2, ".jpg");
  SearchNode(&root, 3, &images);
  ASSERT_EQ(root.m_rgpChildren.size(), 1u);
  auto* a = static_cast<CFolderNode*>(root.m_rgpChildren[0]);
  a->m_bExpanded = true;
  ASSERT_EQ(a->m_rgpChildren.size(), 1u);
  EXPECT_EQ(static_cast<CFolderNode*>(a->m_rgpChildren[0])->m_nImageCount, 2);

  // Removed while it was shown: the node stays, empty, with the plain icon.
  fs::remove_all(dir + "/a/inner");
  std::ofstream(dir + "/a/new.jpg") << "x";
  // Only the node's own contents are listed again; the root is not, so the pointer a stays good
  // for the checks below.
  SearchNode(a, 1, &images);
  EXPECT_TRUE(a->m_rgpChildren.empty());
  EXPECT_EQ(a->m_nImageCount, 1);
  fs::remove_all(dir + "/a");
  // The folder itself is gone now, and the count of 1 from the last listing must not survive: it
  // drops to 0 and the icon goes back to number 4.
  SearchNode(a, 1, &images);
  EXPECT_TRUE(a->m_rgpChildren.empty());
  EXPECT_EQ(a->m_nImageCount, 0);
  EXPECT_EQ(a->m_pIcon, images[4]);
}

TEST_F(FolderNodeTest, GetPathCutsToItsBufferAndTellsTheCaller) {
  CFolderNode top;
  top.m_strPathPart = L"/twenty-character/";  // 18
  auto* child = new CFolderNode;
  child->m_strPathPart = L"abcdefghijk/";  // 12
  child->m_pParent = &top;
  top.m_rgpChildren.push_back(child);
  ASSERT_EQ(child->GetPath().length(), 30u);
  wchar_t buffer[10];
  // The result is the full length of 30, not the number of characters written. Nine characters and
  // the closing null fill the buffer, and a result not below the buffer size tells the caller that
  // the path was cut.
  EXPECT_EQ(child->GetPath(buffer, 10), 30u);
  EXPECT_STREQ(buffer, L"/twenty-c");
  wchar_t whole[31];
  EXPECT_EQ(child->GetPath(whole, 31), 30u);
  EXPECT_STREQ(whole, L"/twenty-character/abcdefghijk/");
}

TEST_F(FolderNodeTest, ThePathSearchListsItsWayDownAndWantsTheSeparator) {
  Files("a/b/c/d", 0, "");
  // "bc" begins with the name of its neighbour "b". The closing slash in the path parts keeps the
  // search for a/bc/ from going down into b.
  Files("a/bc", 0, "");
  Files("x", 0, "");
  const wxString base = wxString::FromUTF8(dir + "/");
  // The root has not been listed before, so the nodes for a, b and c come into being during this
  // search.
  CFolderNode* c = LookIntoNode(&root, base + "a/b/c/", &images);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetPath(), base + "a/b/c/");
  // The found folder is listed, so the tree knows whether it can open.
  ASSERT_EQ(c->m_rgpChildren.size(), 1u);
  EXPECT_STREQ(c->m_rgpChildren[0]->m_strName.c_str(), L"d");
  EXPECT_EQ(c->m_pParent->m_pParent->m_pParent, &root);
  EXPECT_EQ(LookIntoNode(&root, base + "a/bc/", &images)->GetPath(), base + "a/bc/");
  // A missing folder below the root and a path outside it both give null, so a caller has to check
  // the result before using it.
  EXPECT_EQ(LookIntoNode(&root, base + "a/missing/", &images), nullptr);
  EXPECT_EQ(LookIntoNode(&root, wxString::FromUTF8("/elsewhere/"), &images), nullptr);
}
}  // namespace
