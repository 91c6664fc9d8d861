#pragma once
// What the album photo list hands over to be done to the selected photos and folders as files,
// and what it asks of the search page's catalogue tree. The list decides when a command runs;
// these do the work. User-interface thread.
#include <wx/arrstr.h>

#include "Rect.h"

class IPhotoFileOperations {
 public:
  virtual ~IPhotoFileOperations() = default;

  // The first selected photo in an edit page; with an action, one of the extractions starts.
  virtual void Develop() = 0;
  virtual void MaskFile(int action) = 0;
  virtual void OnMatWizard() = 0;
  virtual void BatchProcess() = 0;
  virtual void BatchPrint() = 0;
  virtual void LosslessRotate(bool right) = 0;
  // Every JPEG of the list, selected or not, upright by its camera's orientation.
  virtual void AutoRotateAll() = 0;
  // toTrash is false for Shift+Delete.
  virtual void Delete(bool toTrash) = 0;
  virtual void Copy() = 0;
  virtual void Cut() = 0;
  virtual void Paste() = 0;
  // The album page reads what it shows again.
  virtual void Refresh() = 0;
  virtual void Rename() = 0;
  virtual void AddEditTags(int index) = 0;
  // The clipboard's files get the keyword of the catalogue tree's selected node.
  virtual void PasteTag() = 0;
  // True when a drag of the selected files started.
  virtual bool BeginDragFiles() = 0;
  // True when the files were taken as a move into the shown folder.
  virtual bool OnDropFile(Point pt, const wxArrayString& files) = 0;
};

class ICatalogueTree {
 public:
  virtual ~ICatalogueTree() = default;

  // The tree has a selected node, made for one keyword tag of the photo database.
  virtual bool IsTagNodeSelected() const = 0;
};
