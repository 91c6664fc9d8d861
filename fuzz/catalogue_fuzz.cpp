// "UserSearchTree.db" from a damaged or hostile disk: any run of bytes reads without a crash,
// a hang or an overrun; every node read is a catalogue no deeper than the limit, with ended
// names and texts; and what was read writes as records that read back as the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "SSearchPage.h"

namespace {

// The children of node lie at depth.
void Check(const CTreeNode& node, int depth) {
  for (const CTreeNode* child : node.m_rgpChildren) {
    if (depth > CSSearchPage::kMaxCatalogueDepth) __builtin_trap();
    const auto* c = dynamic_cast<const CSearchNode*>(child);
    if (!c || c->m_pParent != &node || !c->m_bUserNode || !c->m_bHasCondition || c->m_bTagNode) __builtin_trap();
    if (std::wcslen(c->m_strName.c_str()) > 32) __builtin_trap();
    for (const COMP_ITEM& item : c->m_Condition.rgItem)
      if (!std::wmemchr(item.szText, 0, COMP_ITEM::kTextChars)) __builtin_trap();
    if (!std::wmemchr(c->m_Condition.szTag, 0, SEARCH_CONDITION::kTagChars)) __builtin_trap();
    Check(*c, depth + 1);
  }
}

std::string Write(const CSearchNode& root) {
  char* data = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&data, &size);
  if (!file) __builtin_trap();
  for (const CTreeNode* child : root.m_rgpChildren)
    if (!CSSearchPage::WriteNodeToFile(file, static_cast<const CSearchNode*>(child))) __builtin_trap();
  std::fclose(file);
  std::string bytes(data, size);
  std::free(data);
  return bytes;
}

void Read(const void* data, size_t size, CSearchNode* root) {
  FILE* file = size ? fmemopen(const_cast<void*>(data), size, "rb") : std::fopen("/dev/null", "rb");
  if (!file) __builtin_trap();
  CSSearchPage::ReadUserTree(file, root);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CSearchNode read;
  Read(data, size, &read);
  Check(read, 1);
  const std::string first = Write(read);
  CSearchNode again;
  Read(first.data(), first.size(), &again);
  if (Write(again) != first) __builtin_trap();
  return 0;
}
