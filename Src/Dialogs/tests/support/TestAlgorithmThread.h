#pragma once
// A real algorithm thread for tests over the fake window: one helper unless told, posting
// through the window and registered with it, installed as g_AThread until it is stopped.
class CAlgorithmThread;
class CFakeRenderWindow;

// Null when the thread cannot be started.
CAlgorithmThread* StartTestAlgorithmThread(CFakeRenderWindow& wnd, int nHelpers = 1);
// Ends and deletes the thread, clears g_AThread and the pointer; nothing for null.
void StopTestAlgorithmThread(CAlgorithmThread*& thread);
