#pragma once
// The data of one masking job: the working image whose alpha is the mask being built, an
// untouched copy of the source, the keep/drop page's auxiliary 8-bit maps, the source's name,
// a lock and the flag that tells the mask view to rebuild its display. The page owns it; the
// history, the view, the tools and the pages reach it by pointer. User-interface thread.
#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <wx/sharedptr.h>
#include <wx/thread.h>

#include "Channel.h"
#include "Rect.h"
#include "TarnholtImage.h"

class CMaskDoc {
 public:
  CMaskDoc() = default;
  ~CMaskDoc();
  CMaskDoc(const CMaskDoc&) = delete;
  CMaskDoc& operator=(const CMaskDoc&) = delete;

  // Both images become copies of source. False, nothing changed, when source has no pixels;
  // false when a copy runs out of memory.
  bool Create(const CTarnholtImage16* source);
  // As Create, but only sizes the images: their pixels come from source with BeginCopy, and
  // until that copy has ended nothing may read them (IsCopying).
  bool Prepare(const CTarnholtImage16* source);
  // Copies the prepared source into both images on a thread of its own, which calls done once
  // it has finished (at once on this thread when no thread can start). The source must stay as
  // it is until then.
  void BeginCopy(std::function<void()> done);
  // Waits for the copy begun, if any.
  void AwaitCopy();
  // Prepared and not yet copied: any thread.
  bool IsCopying() const { return m_bCopying.load(std::memory_order_acquire); }
  // Appends count new channels without pixels after the existing ones. False as soon as one
  // cannot be made, keeping those made so far; a count of 0 or less is true.
  bool PrepareMask(int count);
  // Drops every channel under the lock; the images stay.
  void Free();
  // Enters (true) or leaves (false) m_Lock; prefer a wxCriticalSectionLocker on it.
  void Lock(bool enter);
  // What changed since the view's last rebuild, which exchanges it for kNoChange.
  enum : int { kNoChange = 0, kChannelsChanged = 1, kContentChanged = 2 };
  void SetContentChangedFlag() {
    m_nChange = kContentChanged;
    m_bContentChanged = true;
  }
  // The same for a change of the channels alone inside rect: the view's next rebuild keeps
  // what it read of the working image's mask and remakes only what shows the rectangle.
  void SetChannelsChangedFlag(const Rect& rect) {
    m_rcChannels.Union(rect);
    // A change of anything else before it still wants the whole rebuild.
    int none = kNoChange;
    m_nChange.compare_exchange_strong(none, kChannelsChanged);
    m_bContentChanged = true;
  }
  // The channels' pixels changed since the last call; user-interface thread.
  Rect TakeChangedChannels() { return std::exchange(m_rcChannels, Rect()); }
  // Counts one edit of the working image or a channel.
  void NoteEdit() { ++m_nEdits; }

  // Guards the channel list while Free empties it.
  wxCriticalSection m_Lock;
  // Set by whoever changes the image or a channel; the view exchanges it for false when it
  // rebuilds its display on the render thread, hence atomic.
  std::atomic<bool> m_bContentChanged{false};
  std::atomic<int> m_nChange{kNoChange};  // see SetContentChangedFlag
  // Edits of the working image and the channels: every recorded step, undo and redo, every
  // stroke as it starts. A job stands for the document as it was at the count it was queued at.
  unsigned int m_nEdits = 0;
  // The mask has been changed from the source's own alpha; the history sets it with each step
  // that changes the image and brings back each step's on undo and redo.
  bool m_bModified = false;
  CTarnholtImage16 m_Image;  // colour of the source, alpha = the mask (65535 keeps, 0 drops)
  // The source as the job started, unchanged while the job lasts: the history's first step
  // stands for it instead of storing its pixels.
  CTarnholtImage16 m_OrgImage;
  // The keep/drop page's maps: 0 keep (255 inside the keep outline), 1 boundary (255 inside
  // the drop outline), 2 stroke marks (0 none, 1 drop, 2 unsure, 3 keep). Without pixels until
  // a tool gives them the working image's size; shared with tools and algorithm records.
  std::vector<wxSharedPtr<CChannel8>> m_rgpChannels;
  wchar_t m_szName[1024] = {};  // name or path of the source, empty when there is none
  Rect m_rcChannels;            // see TakeChangedChannels

 private:
  void CopySource();

  // From Prepare to the copy's end: what the images are copied from, and the copier.
  const CTarnholtImage16* m_pCopySource = nullptr;
  std::atomic<bool> m_bCopying{false};
  std::thread m_Copier;
};
