#pragma once
// What the algorithm machinery needs of the window it serves, and nothing more: a way to post
// its messages to a sprite and the list of threads the window stops when it closes. The main
// window implements both; tests fake them. The algorithm side never sees a sprite's insides,
// and the window links no algorithm: the two meet here, below both.
class CMessageSprite;
class wxThread;

// The end of a job is posted with wParam = its request id + ALGORITHM_END_OFFSET; a smaller
// wParam is a percentage of the running job.
constexpr int ALGORITHM_END_OFFSET = 1000;

class IAlgorithmPoster {
 public:
  // Called from any thread. The window queues SPM_ALGORITHM_PROGRESS, with no sender, for the
  // user-interface thread, which drops it when the target is no longer alive. wParam 0..100
  // (lParam 0) is the running job's percentage; wParam = request id + ALGORITHM_END_OFFSET
  // ends that job, lParam 1 when its DoAlgorithm succeeded and 0 when it failed. nTargetID is
  // the target's registry id, given when it became the target: the poster never looks into a
  // target that may be dying.
  virtual void PostAlgorithmProgress(CMessageSprite* pTarget, unsigned int nTargetID, unsigned long long wParam,
                                     long long lParam) = 0;

 protected:
  ~IAlgorithmPoster() = default;
};

class IThreadRegistry {
 public:
  // On closing, the window deletes the registered threads, the last registered first, and waits
  // for each. UnRegisterThread is called from the ending thread itself.
  virtual void RegisterThread(wxThread* pThread) = 0;
  virtual void UnRegisterThread(wxThread* pThread) = 0;

 protected:
  ~IThreadRegistry() = default;
};
