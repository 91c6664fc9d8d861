#include "TextLayer.h"

#include <cstring>

CTextLayer::CTextLayer() { m_nClassID |= 1; }

bool CTextLayer::DuplicateFrom(CBVLayer* other) {
  if (!CBVLayer::DuplicateFrom(other)) return false;
  // The class id says what other is; the cast guards against an id set by hand.
  const CTextLayer* text = (other->m_nClassID & 1) ? dynamic_cast<const CTextLayer*>(other) : nullptr;
  if (text) {
    std::memmove(m_szText, text->m_szText, sizeof(m_szText));
    m_TextSet = text->m_TextSet;
  }
  return true;
}
