/*
 * Turns one wxDialog element of an XRC document into a plain XRC_DIALOG tree. LoadXrcDialog loads
 * the document, finds the dialog by name and hands its element to ReadObjects, which calls itself
 * for nested objects and takes their ids from XrcNameToId. Unreadable geometry at any depth makes
 * the whole load fail. The result is built in a local first, so the caller's dialog is written
 * only on success.
 */
#include "XrcLayout.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

namespace {

// "x,y" or "w,h" in pixels. Dialog units ("10,20d") are not read: the layouts are written
// in pixels, so their geometry is the same everywhere.
bool ParsePair(const wxString& text, int* a, int* b) {
  const wxString first = text.BeforeFirst(','), second = text.AfterFirst(',');
  long x, y;
  // Both numbers must parse before either output is written. Text with no comma leaves second
  // empty, which is no number, so "12" is refused, while " 3 , 4 " gives 3 and 4.
  if (!first.Strip(wxString::both).ToLong(&x) || !second.Strip(wxString::both).ToLong(&y)) return false;
  *a = int(x);
  *b = int(y);
  return true;
}

const wxXmlNode* ChildElement(const wxXmlNode* node, const wxString& name) {
  for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
    if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name) return child;
  }
  return nullptr;
}

wxString ChildText(const wxXmlNode* node, const wxString& name) {
  const wxXmlNode* child = ChildElement(node, name);
  return child ? child->GetNodeContent() : wxString();
}

// Position and size of an object; absent ones stay 0. False for malformed text.
bool ReadGeometry(const wxXmlNode* node, Rect* rect) {
  const wxString pos = ChildText(node, "pos"), size = ChildText(node, "size");
  if (!pos.empty() && !ParsePair(pos, &rect->x, &rect->y)) return false;
  if (!size.empty() && !ParsePair(size, &rect->width, &rect->height)) return false;
  return true;
}

// Appends the object children in document order. On false, out may already hold earlier siblings,
// so the caller has to discard it.
bool ReadObjects(const wxXmlNode* parent, std::vector<XRC_OBJECT>* out) {
  for (const wxXmlNode* node = parent->GetChildren(); node; node = node->GetNext()) {
    if (node->GetType() != wxXML_ELEMENT_NODE || node->GetName() != "object") continue;
    XRC_OBJECT object;
    object.strClass = node->GetAttribute("class");
    object.nID = XrcNameToId(node->GetAttribute("name"));
    object.strLabel = ChildText(node, "label");
    if (!ReadGeometry(node, &object.rect) || !ReadObjects(node, &object.rgChildren)) return false;
    out->push_back(std::move(object));
  }
  return true;
}

}  // namespace

int XrcNameToId(const wxString& name) {
  static const struct {
    const char* name;
    int id;
  } kStandard[] = {{"wxID_OK", 5100}, {"wxID_CANCEL", 5101}, {"wxID_YES", 5103}, {"wxID_NO", 5104}};
  for (const auto& s : kStandard) {
    if (name == s.name) return s.id;
  }
  // IsNumber lets a leading sign through, so a minus is refused here. "2147483647" is the largest
  // name accepted; "2147483648" gives -1.
  if (name.empty() || !name.IsNumber() || name[0] == '-') return -1;
  long id;
  return name.ToLong(&id) && id <= 0x7FFFFFFF ? int(id) : -1;
}

bool LoadXrcDialog(const wxString& path, const wxString& name, XRC_DIALOG* dialog) {
  if (!wxFileName::FileExists(path)) return false;
  wxXmlDocument doc;
  // The document's own errors would go to the toolkit's log window; a bad layout is reported
  // by the caller instead.
  wxLogNull quiet;
  if (!doc.Load(path) || !doc.GetRoot() || doc.GetRoot()->GetName() != "resource") return false;
  for (const wxXmlNode* node = doc.GetRoot()->GetChildren(); node; node = node->GetNext()) {
    if (node->GetType() != wxXML_ELEMENT_NODE || node->GetName() != "object" ||
        node->GetAttribute("class") != "wxDialog" || node->GetAttribute("name") != name) {
      continue;
    }
    XRC_DIALOG read;
    read.nID = XrcNameToId(name);
    read.strTitle = ChildText(node, "title");
    Rect rect;
    // The first match decides: a malformed one ends the search with false, even if a later dialog
    // has the same name.
    if (!ReadGeometry(node, &rect) || !ReadObjects(node, &read.rgChildren)) return false;
    read.size = Size(rect.width, rect.height);
    *dialog = std::move(read);
    return true;
  }
  return false;
}
