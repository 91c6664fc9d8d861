#pragma once
// A real algorithm thread for tests over the fake window: one helper unless told, posting
// through the window and registered with it, installed as g_AThread until it is stopped.
class CAlgorithmThread;
class CFakeRenderWindow;

// Starts the toolkit's base library once for the process (its modules, the paper database
// among them); true when it runs.
bool StartTestLibrary();
// Null when the thread cannot be started.
CAlgorithmThread* StartTestAlgorithmThread(CFakeRenderWindow& wnd, int nHelpers = 1);
// Ends and deletes the thread, clears g_AThread and the pointer; nothing for null.
void StopTestAlgorithmThread(CAlgorithmThread*& thread);
