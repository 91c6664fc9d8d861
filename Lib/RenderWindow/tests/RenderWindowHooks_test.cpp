// The file and colour chooser hooks: what a dialog gets with no chooser installed, and what a
// test's answer turns into.
#include "RenderWindowHooks.h"

#include <gtest/gtest.h>

namespace {

// The hooks are shared by the whole process, so each test's changes are undone in TearDown. The
// lambdas installed below capture test locals by reference, and such a hook must not be called
// once its test body has returned.
class ChooserHooksTest : public ::testing::Test {
 protected:
  void SetUp() override { m_Saved = RenderWindowHooks(); }
  void TearDown() override { RenderWindowHooks() = m_Saved; }

 private:
  CRenderWindowHooks m_Saved;
};

TEST_F(ChooserHooksTest, WithoutAChooserBothAreCancelled) {
  RenderWindowHooks().ChooseFile = nullptr;
  RenderWindowHooks().ChooseColour = nullptr;
  // Starts non-empty so that the empty check proves a cancel clears what the caller passed in,
  // rather than just leaving it alone.
  std::vector<std::wstring> paths{L"/stale/answer.png"};
  EXPECT_FALSE(ChooseFileFromUser(CFileChooserRequest{}, paths));
  EXPECT_TRUE(paths.empty());
  CPixel8 colour(10, 20, 30, 40);
  EXPECT_FALSE(ChooseColourFromUser(colour));
  EXPECT_EQ(colour, CPixel8(10, 20, 30, 40));
}

TEST_F(ChooserHooksTest, TheFileChooserSeesTheRequestAndItsAnswerComesBack) {
  CFileChooserRequest seen;
  RenderWindowHooks().ChooseFile = [&seen](const CFileChooserRequest& request, std::vector<std::wstring>& paths) {
    seen = request;
    paths = {L"/photos/a.jpg", L"/photos/b.jpg"};
    return true;
  };
  CFileChooserRequest request;
  request.folder = L"/photos";
  request.name = L"a";
  request.wildcard = L"(*.jpg)|*.jpg";
  request.style = CFileChooserRequest::Open | CFileChooserRequest::MustExist | CFileChooserRequest::Multiple;
  std::vector<std::wstring> paths;
  ASSERT_TRUE(ChooseFileFromUser(request, paths));
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"/photos/a.jpg", L"/photos/b.jpg"}));
  EXPECT_EQ(seen.folder, L"/photos");
  EXPECT_EQ(seen.name, L"a");
  EXPECT_EQ(seen.wildcard, L"(*.jpg)|*.jpg");
  // The literal pins the numeric values of the three flags: or-ed together they must give 0x200 +
  // 0x10 + 0x01.
  EXPECT_EQ(seen.style, 0x211);
}

TEST_F(ChooserHooksTest, AFileAnswerWithoutAPathOrACancelLeavesNoPaths) {
  // With true the chooser accepts but gives no path, which must still count as a cancel; with
  // false it fills in a path and then cancels, and that path must not reach the caller.
  for (const bool ok : {true, false}) {
    RenderWindowHooks().ChooseFile = [ok](const CFileChooserRequest&, std::vector<std::wstring>& paths) {
      if (!ok) paths = {L"/half/answer.png"};
      return ok;
    };
    std::vector<std::wstring> paths;
    EXPECT_FALSE(ChooseFileFromUser(CFileChooserRequest{}, paths)) << ok;
    EXPECT_TRUE(paths.empty()) << ok;
  }
}

TEST_F(ChooserHooksTest, TheColourChooserStartsOnTheColourAndKeepsItsAlpha) {
  CPixel8 start;
  RenderWindowHooks().ChooseColour = [&start](CPixel8& colour) {
    start = colour;
    // The chooser answers with alpha 0, yet the caller ends up with 200, 100, 50 and its own alpha
    // of 128: only the three colour channels are taken over.
    colour = CPixel8(200, 100, 50, 0);
    return true;
  };
  CPixel8 colour(1, 2, 3, 128);
  ASSERT_TRUE(ChooseColourFromUser(colour));
  EXPECT_EQ(start, CPixel8(1, 2, 3, 128));
  EXPECT_EQ(colour, CPixel8(200, 100, 50, 128));

  // A cancelled chooser that played with the colour changes nothing.
  RenderWindowHooks().ChooseColour = [](CPixel8& colour) {
    colour = CPixel8(9, 9, 9, 9);
    return false;
  };
  // The colour still holds the first answer here, so a leak of any 9, alpha included, would show.
  EXPECT_FALSE(ChooseColourFromUser(colour));
  EXPECT_EQ(colour, CPixel8(200, 100, 50, 128));
}

}  // namespace
