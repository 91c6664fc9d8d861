#pragma once
// What the photo database's and the tag dialog's tests share: a photo copy given a keyword
// list, and a tag node with named children as the search page's tag branch has them.
#include <initializer_list>

#include "MetaData.h"
#include "STree.h"
#include "support/TestFiles.h"

// Writes the keyword list into the photo, as the tag dialog does.
inline bool WriteTags(const testfiles::CTempFile& file, const wchar_t* list) {
  CMetaData meta(0, 0);
  return meta.FromFile(file.Wide().c_str()) && meta.WriteTagsToFile(file.Wide().c_str(), list);
}

// A child of root for each name; a null name makes a child without one.
inline void AddChildren(CTreeNode& root, std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* name : names) {
    auto* child = new CTreeNode;
    child->m_strName = name;
    child->m_pParent = &root;
    root.m_rgpChildren.push_back(child);
  }
}
