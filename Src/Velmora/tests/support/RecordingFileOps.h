/*
 * Turns each command into a piece of text appended to one list and touches no files, so a test can
 * compare which commands arrived, with which argument and in which order. A test drives the page,
 * then reads the list or empties it with Take. Apart from the drag's settable answer, the results
 * are fixed.
 */
#pragma once
// A stand-in for the album's file operations that records every call, for the tests of the
// list and the page that route commands to them.
#include <string>
#include <utility>
#include <vector>

#include "PhotoFileOperations.h"

// Every call, in order, as "Name" or "Name(argument)".
class CRecordingFileOps : public IPhotoFileOperations {
 public:
  void Develop() override { m_rgCalls.push_back("Develop"); }
  void MaskFile(int action) override { m_rgCalls.push_back("MaskFile(" + std::to_string(action) + ")"); }
  void OnMatWizard() override { m_rgCalls.push_back("OnMatWizard"); }
  void BatchProcess() override { m_rgCalls.push_back("BatchProcess"); }
  void BatchPrint() override { m_rgCalls.push_back("BatchPrint"); }
  void LosslessRotate(bool right) override {
    m_rgCalls.push_back(right ? "LosslessRotate(right)" : "LosslessRotate(left)");
  }
  void AutoRotateAll() override { m_rgCalls.push_back("AutoRotateAll"); }
  void Delete(bool toTrash) override { m_rgCalls.push_back(toTrash ? "Delete(trash)" : "Delete(shift)"); }
  void Copy() override { m_rgCalls.push_back("Copy"); }
  void Cut() override { m_rgCalls.push_back("Cut"); }
  void Paste() override { m_rgCalls.push_back("Paste"); }
  void Refresh() override { m_rgCalls.push_back("Refresh"); }
  void Rename() override { m_rgCalls.push_back("Rename"); }
  void AddEditTags(int index) override { m_rgCalls.push_back("AddEditTags(" + std::to_string(index) + ")"); }
  void PasteTag() override { m_rgCalls.push_back("PasteTag"); }
  bool BeginDragFiles() override {
    m_rgCalls.push_back("BeginDragFiles");
    return m_bDragStarts;
  }
  // The drop point is left out and only the number of files goes into the text, so three dropped
  // files give "OnDropFile(3)". An empty drop is accepted too.
  bool OnDropFile(Point, const wxArrayString& files) override {
    m_rgCalls.push_back("OnDropFile(" + std::to_string(files.size()) + ")");
    return true;
  }

  // Leaves the list empty behind it, so the next Take returns just the calls made since this one.
  std::vector<std::string> Take() { return std::exchange(m_rgCalls, {}); }

  std::vector<std::string> m_rgCalls;
  // What BeginDragFiles answers; a refused drag is still recorded.
  bool m_bDragStarts = true;
};
