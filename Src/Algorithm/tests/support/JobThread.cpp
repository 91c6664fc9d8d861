/*
 * Starts a two-helper algorithm thread, publishes it in g_AThread, and on destruction ends it
 * before freeing it and clearing the global.
 */
#include "JobThread.h"

CJobThread::CJobThread(IAlgorithmPoster* pPoster) : m_pThread(new CAlgorithmThread(pPoster, &m_registry, 2)) {
  m_bRunning = m_pThread->Create() == wxTHREAD_NO_ERROR && m_pThread->Run() == wxTHREAD_NO_ERROR;
  g_AThread = m_pThread;
  m_pThread->SetCallSprite(FakeSprite(1), 1);
}

CJobThread::~CJobThread() {
  if (m_bRunning) m_pThread->Delete();
  delete m_pThread;
  g_AThread = nullptr;
}
