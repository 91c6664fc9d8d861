#pragma once
// Builds node trees for the tree view and the widgets on it.
#include "STree.h"

// Appends a new node to parent's children, linked both ways; the parent owns it.
inline CTreeNode* AddTreeNode(CTreeNode* parent, const wchar_t* name, bool expanded = false) {
  auto* node = new CTreeNode;
  node->m_strName = name;
  node->m_pParent = parent;
  node->m_bExpanded = expanded;
  parent->m_rgpChildren.push_back(node);
  return node;
}
