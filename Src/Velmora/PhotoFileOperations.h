#pragma once
// What the album photo list hands over to be done to the selected photos and folders as files.
// The list decides when a command runs; these do the work. User-interface thread.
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
  // The clipboard's files get the keyword of the search page's selected node.
  virtual void PasteTag() = 0;
  // True when a drag of the selected files started.
  virtual bool BeginDragFiles() = 0;
  // True when the files were taken as a move into the shown folder.
  virtual bool OnDropFile(Point pt, const wxArrayString& files) = 0;
};

class CSAlbumPhotoList;

// The operations as the album does them, on the list's selection. Deleting goes to the Trash,
// a drop never replaces a file, turning never re-encodes.
class CPhotoFileOperations : public IPhotoFileOperations {
 public:
  explicit CPhotoFileOperations(CSAlbumPhotoList* list) : m_pList(list) {}

  void Develop() override;
  void MaskFile(int action) override;
  void OnMatWizard() override;
  void BatchProcess() override;
  void BatchPrint() override;
  void LosslessRotate(bool right) override;
  void AutoRotateAll() override;
  // Files and folders alike go to the Trash, with or without Shift.
  void Delete(bool toTrash) override;
  void Copy() override;
  void Cut() override;
  // Moves only while the clipboard still holds the list the cut put there.
  void Paste() override;
  void Refresh() override;
  void Rename() override;
  void AddEditTags(int index) override;
  void PasteTag() override;
  bool BeginDragFiles() override;
  bool OnDropFile(Point pt, const wxArrayString& files) override;

 private:
  void Open(unsigned action);
  // The thumbnails go, so that the loader reads the turned file again.
  void ReloadThumbnail(int index);

  CSAlbumPhotoList* m_pList;
  wxArrayString m_rgCutFiles;
};

// The turn "Rotate as Exif" gives a photo of this orientation tag and stored size: the
// rotation code of LosslessJPGTransform, 0 for none.
unsigned int ExifAutoRotation(unsigned int orientation, unsigned int width, unsigned int height);
