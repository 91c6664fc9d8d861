#include "MaskDoc.h"

#include <new>

CMaskDoc::~CMaskDoc() { Free(); }

bool CMaskDoc::Create(const CTarnholtImage16* source) {
  if (!source || !source->m_pBuffer) return false;
  return m_Image.DuplicateFrom(source) && m_OrgImage.DuplicateFrom(source);
}

bool CMaskDoc::PrepareMask(int count) {
  for (int i = 0; i < count; ++i) {
    CChannel8* channel = new (std::nothrow) CChannel8;
    if (!channel) return false;
    try {
      m_rgpChannels.push_back(wxSharedPtr<CChannel8>(channel));
    } catch (const std::bad_alloc&) {
      return false;  // the shared pointer has released the channel
    }
  }
  return true;
}

void CMaskDoc::Free() {
  wxCriticalSectionLocker lock(m_Lock);
  m_rgpChannels.clear();
}

void CMaskDoc::Lock(bool enter) {
  if (enter) {
    m_Lock.Enter();
  } else {
    m_Lock.Leave();
  }
}
