/*
 * Checks how sprite messages travel. PostMessage leaves a record with the fake window until a
 * DeliverQueued pass hands it to the target's ProcessMessage, while SendMessage reaches the target
 * at once. CInbox copies what arrives, so the tests compare its list with the counts the window
 * returns. Sprites are first created on the fixture's window, which gives them the memory id that
 * each record carries for its target.
 */
#include "SpriteMessage.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>
#include <vector>

#include "FakeRenderWindow.h"
#include "MemIDList.h"
#include "MessageSprite.h"

namespace {
// Keeps every message it processes; passes all of them to the default handling too.
class CInbox : public CMessageSprite {
 public:
  // Stores a copy of the record, so a test can inspect it after the shared pointer is gone. The
  // echo answers only message 1 with message 2, so it cannot set itself off again.
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override {
    m_rgGot.push_back(*pMes);
    if (m_bEcho && pMes->nMsg == 1) PostMessage(2, pMes->wParam, 0, this);
    return CMessageSprite::ProcessMessage(pMes);
  }
  std::vector<SPRITE_MES> m_rgGot;
  bool m_bEcho = false;
};

// The child's window may stay null because it is found through the parent. The parent's list is
// filled by hand, and only once Create has succeeded.
bool AddChild(CSprite& parent, CSprite& child) {
  if (!child.Create(&parent, nullptr, 0, Rect(0, 0, 4, 4), 0)) return false;
  parent.m_rgpChild.push_back(&child);
  return true;
}

class SpriteMessageTest : public ::testing::Test {
 protected:
  // A fixture member outlives the sprites declared in a test body, so their destructors still find
  // the window.
  CFakeRenderWindow wnd;
};
}  // namespace

TEST_F(SpriteMessageTest, PostedMessagesWaitForDeliverySentOnesRunAtOnce) {
  CInbox target, sender;
  ASSERT_TRUE(target.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  ASSERT_TRUE(sender.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));

  // The first value needs 40 bits and the second is negative, so a cut to 32 bits or a lost sign
  // would show below.
  target.PostMessage(SPM_VALUE_CHANGED, 0xFFFFFFFFFFull, -5, &sender);
  EXPECT_TRUE(target.m_rgGot.empty());
  ASSERT_EQ(wnd.Posted().size(), 1u);
  EXPECT_EQ(wnd.DeliverQueued(), 1u);
  ASSERT_EQ(target.m_rgGot.size(), 1u);
  const SPRITE_MES& got = target.m_rgGot[0];
  EXPECT_EQ(got.nMsg, SPM_VALUE_CHANGED);
  EXPECT_EQ(got.wParam, 0xFFFFFFFFFFull);
  EXPECT_EQ(got.lParam, -5);
  EXPECT_EQ(got.pSender, &sender);
  EXPECT_EQ(got.pTarget, &target);
  EXPECT_EQ(got.nTargetMemID, target.m_nMemID);
  // Each record is delivered once.
  EXPECT_EQ(wnd.DeliverQueued(), 0u);

  target.SendMessage(SPM_BTNCLICKED, 7, 0, nullptr);
  ASSERT_EQ(target.m_rgGot.size(), 2u);
  EXPECT_EQ(target.m_rgGot[1].wParam, 7u);
  // The log of posted records keeps delivered ones, and the sent message added none.
  EXPECT_EQ(wnd.Posted().size(), 1u);
}

TEST_F(SpriteMessageTest, DestroyedTargetGetsNothing) {
  auto* target = new CInbox;
  ASSERT_TRUE(target->Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  // Copied now, because after the delete the member may no longer be read.
  const uint32_t id = target->m_nMemID;
  target->PostMessage(SPM_REFRESH, 0, 0, nullptr);
  delete target;
  EXPECT_FALSE(g_MemID.IsMemValid(id));
  EXPECT_EQ(wnd.DeliverQueued(), 0u);
  // The record was dropped, not kept for a later pass.
  EXPECT_EQ(wnd.PendingCount(), 0u);
}

TEST_F(SpriteMessageTest, ASenderDestroyedBeforeDeliveryArrivesAsNone) {
  CInbox target;
  ASSERT_TRUE(target.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  auto* sender = new CInbox;
  ASSERT_TRUE(sender->Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  target.PostMessage(SPM_BTNCLICKED, 1, 0, sender);
  // A second message with a living sender shows that only the dead one is replaced by null.
  target.PostMessage(SPM_BTNCLICKED, 2, 0, &target);
  delete sender;
  EXPECT_EQ(wnd.DeliverQueued(), 2u);
  ASSERT_EQ(target.m_rgGot.size(), 2u);
  EXPECT_EQ(target.m_rgGot[0].pSender, nullptr);
  EXPECT_EQ(target.m_rgGot[1].pSender, &target);
}

// A sprite created where a destroyed one lived is not the same sprite: the address check
// alone would hand it the dead one's messages.
TEST_F(SpriteMessageTest, NewSpriteAtADeadSpritesAddressGetsNoneOfItsMessages) {
  // Fixed storage guarantees that both sprites share one address, which two heap allocations would
  // not.
  alignas(CInbox) unsigned char place[sizeof(CInbox)];
  auto* dead = new (place) CInbox;
  ASSERT_TRUE(dead->Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  const uint32_t oldId = dead->m_nMemID;
  dead->PostMessage(SPM_BTNCLICKED, 1, 0, nullptr);
  dead->~CInbox();

  auto* reborn = new (place) CInbox;
  ASSERT_TRUE(reborn->Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  ASSERT_EQ(static_cast<void*>(reborn), static_cast<void*>(place));
  // The address counts as valid again while the old id does not, so only the id tells the two
  // sprites apart.
  EXPECT_TRUE(g_MemID.IsMemValid(static_cast<const void*>(place)));
  EXPECT_FALSE(g_MemID.IsMemValid(oldId));
  EXPECT_TRUE(g_MemID.IsMemValid(reborn->m_nMemID));
  EXPECT_EQ(wnd.DeliverQueued(), 0u);
  EXPECT_TRUE(reborn->m_rgGot.empty());
  // Its own messages do arrive.
  reborn->PostMessage(SPM_BTNCLICKED, 2, 0, nullptr);
  EXPECT_EQ(wnd.DeliverQueued(), 1u);
  ASSERT_EQ(reborn->m_rgGot.size(), 1u);
  EXPECT_EQ(reborn->m_rgGot[0].wParam, 2u);
  // Nothing destroys an object made by placement new, so its destructor is called by hand.
  reborn->~CInbox();
}

TEST_F(SpriteMessageTest, MessagesFromAWorkerThreadArriveInOrder) {
  CInbox target;
  ASSERT_TRUE(target.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  std::thread worker([&] {
    for (unsigned i = 0; i < 1000; ++i) target.PostMessage(SPM_ALGORITHM_PROGRESS, i, 0, nullptr);
  });
  // Joining first means all 1000 posts are queued before delivery starts, which makes the count
  // exact.
  worker.join();
  EXPECT_EQ(wnd.DeliverAll(), 1000u);
  ASSERT_EQ(target.m_rgGot.size(), 1000u);
  for (unsigned i = 0; i < 1000; ++i) ASSERT_EQ(target.m_rgGot[i].wParam, i);
  EXPECT_EQ(wnd.PendingCount(), 0u);
}

TEST_F(SpriteMessageTest, AMessagePostedWhileHandlingComesWithALaterPass) {
  CInbox target;
  ASSERT_TRUE(target.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  target.m_bEcho = true;
  target.PostMessage(1, 42, 0, nullptr);
  // The echo is posted during this pass but not counted in it: a pass takes only what was waiting
  // when it began.
  EXPECT_EQ(wnd.DeliverQueued(), 1u);
  ASSERT_EQ(target.m_rgGot.size(), 1u);
  EXPECT_EQ(wnd.DeliverQueued(), 1u);
  ASSERT_EQ(target.m_rgGot.size(), 2u);
  EXPECT_EQ(target.m_rgGot[1].nMsg, 2u);
  EXPECT_EQ(target.m_rgGot[1].pSender, &target);
}

// A page with two interactive children, each with an interactive child of its own, one of
// which has one more; a plain sprite in between relays nothing.
TEST_F(SpriteMessageTest, RefreshReachesEveryLevelOnePassAtATime) {
  CInbox page, a, b, a1, b1, b11;
  CSprite plain;
  CInbox underPlain;
  ASSERT_TRUE(page.Create(nullptr, &wnd, 0, Rect(0, 0, 40, 40), 0));
  // The pairs are ordered so that each parent has been created before its own children.
  for (auto [parent, child] : {std::pair<CSprite*, CSprite*>{&page, &a}, {&page, &plain}, {&page, &b}, {&a, &a1},
                               {&b, &b1}, {&b1, &b11}, {&plain, &underPlain}}) {
    ASSERT_TRUE(AddChild(*parent, *child));
  }
  // Cleared so that a set flag below can only come from the refresh.
  for (CInbox* s : {&page, &a, &b, &a1, &b1, &b11}) s->m_bRedraw = false;

  page.PostMessage(SPM_REFRESH, 0, 0, nullptr);
  // Handling a refresh posts one to each interactive child, so the passes deliver 1, 2, 2 and 1
  // messages.
  const std::vector<std::vector<CInbox*>> levels = {{&page}, {&a, &b}, {&a1, &b1}, {&b11}};
  for (const auto& level : levels) {
    EXPECT_EQ(wnd.DeliverQueued(), level.size());
    for (CInbox* s : level) {
      EXPECT_EQ(s->m_rgGot.size(), 1u);
      EXPECT_TRUE(s->m_bRedraw);
    }
  }
  EXPECT_EQ(wnd.PendingCount(), 0u);
  EXPECT_TRUE(underPlain.m_rgGot.empty());
  // Each relay posts with wParam 0, lParam 0 and no sender.
  const auto relayed = wnd.PostedTo(&b11, SPM_REFRESH);
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_EQ(relayed[0].pSender, nullptr);
}

// The records are built by hand and passed straight to ProcessMessage, so no queue or id check is
// involved. The result tells whether the message was handled.
TEST_F(SpriteMessageTest, DefaultHandlingKnowsOnlyRefresh) {
  CMessageSprite sprite;
  ASSERT_TRUE(sprite.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  for (unsigned id : {0u, SPM_BTNCLICKED, SPM_FOCUS, 19999u, 20001u}) {
    EXPECT_FALSE(sprite.ProcessMessage(wxSharedPtr<SPRITE_MES>(new SPRITE_MES{nullptr, &sprite, id, 0, 0, 0})))
        << id;
  }
  EXPECT_TRUE(sprite.ProcessMessage(wxSharedPtr<SPRITE_MES>(new SPRITE_MES{nullptr, &sprite, SPM_REFRESH, 0, 0, 0})));
}
