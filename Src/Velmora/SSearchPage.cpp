/*
 * Builds a tree of searches from the photo database and fills the photo list with the records that
 * meet the chosen node. ForEachRecord walks the database; the Build functions collect years,
 * places, tags and file types with it and then add nodes whose conditions select them. A selection
 * in the tree goes through ProcessMessage and OnFolderChange to UpdateList, where FindPhotos tests
 * records with MeetCondition and MeetTag. The rows of m_Tree and m_pCurNode point straight at
 * nodes under m_Root, so both have to let go of a node before it is freed, as FreeBranch sees to.
 */
#include "SSearchPage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "Application.h"
#include "Folders.h"
#include "ImageCodec.h"
#include "PathNames.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SAlbumPhotoList.h"
#include "WideString.h"

namespace {

constexpr const wchar_t* kPlaceNameFile = L"gpsname_mac.set";

// Holds the database's lock for a walk.
class CDatabaseLock {
 public:
  CDatabaseLock() { g_PhotoDB.Lock(true); }
  ~CDatabaseLock() { g_PhotoDB.Lock(false); }
  CDatabaseLock(const CDatabaseLock&) = delete;
  CDatabaseLock& operator=(const CDatabaseLock&) = delete;
};

// Calls fn(head, path, tags, bytes walked, bytes in all) for each current record in database
// order, superseded records passed over, until fn returns false. Lock held throughout.
template <class Fn>
void ForEachRecord(Fn&& fn) {
  // Taken before the buffer's address and length are read, because p points into that buffer for
  // the whole walk. The callbacks run under it too.
  const CDatabaseLock lock;
  // Both buffers are filled anew for each record, so a callback that wants to keep a path or a tag
  // has to copy it.
  std::vector<wchar_t> path(CPhotoCache::kMaxTextChars + 1), tags(CPhotoCache::kMaxTextChars + 1);
  unsigned char* const data = g_PhotoDB.GetData();
  const uint32_t total = g_PhotoDB.GetBufLen();
  for (unsigned char* p = data; (p = g_PhotoDB.GetNextItem(p, path.data(), tags.data()));) {
    const PHOTO_DATA head = PHOTO_DATA::Read(p);
    // The step comes before the validity test; otherwise a superseded record would be found again
    // and again. It also makes the bytes walked include the record being handed over.
    p += head.Size();
    if (head.IsValid() && !fn(head, path.data(), tags.data(), uint32_t(p - data), total)) break;
  }
}

// The file name without folder and extension, cut to the buffer.
void FileTitle(const wchar_t* path, wchar_t* title, size_t size) {
  const std::wstring name = LastPathComponent(std::wstring(path));
  const size_t dot = name.rfind(L'.');
  // Cut at the last dot, so "beach.v2.jpg" gives "beach.v2". One place is kept for the terminator,
  // which is why size must be at least 1.
  const size_t length = std::min(dot == std::wstring::npos ? name.size() : dot, size - 1);
  std::wmemcpy(title, name.c_str(), length);
  title[length] = L'\0';
}

// A record's 8-bit text, widened character by character.
template <size_t N>
void Widen(const char (&text)[N], wchar_t (&wide)[N]) {
  size_t i = 0;
  // Going through unsigned char turns byte 0xE9 into character 0xE9 rather than a negative value.
  // The loop stops one short of N, so a field filled to its end still gives terminated text.
  for (; i + 1 < N && text[i]; ++i) wide[i] = wchar_t(static_cast<unsigned char>(text[i]));
  wide[i] = L'\0';
}

std::wstring Lower(const wchar_t* text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = wchar_t(std::towlower(wint_t(c)));
  return lower;
}

// What the two values mean depends on the kind: the ends of a range for COMP_DATE_RANGE and
// COMP_RANGE, a centre and its tolerance for COMP_NEAR.
COMP_ITEM Criterion(uint32_t kind, int32_t value1, int32_t value2) {
  COMP_ITEM item;
  item.nCompare = kind;
  item.nValue1 = value1;
  item.nValue2 = value2;
  return item;
}

struct SEED {
  double latitude, longitude;
};
// Adds the position as a seed unless one lies less than step away in both directions.
void AddSeed(std::vector<SEED>& seeds, const SEED& at, double step) {
  // The first position found stays the seed, so the result depends on database order. With a step
  // of 1, latitude 10.6 falls to a seed at 10.0 when the longitudes agree as well, while 11.0
  // starts a new one.
  for (const SEED& seed : seeds) {
    if (std::abs(seed.latitude - at.latitude) < step && std::abs(seed.longitude - at.longitude) < step) return;
  }
  seeds.push_back(at);
}

std::wstring PlaceText(const SEED& at, const wchar_t* format) {
  // The sign is carried by the letters, so the numbers are printed without it.
  return wxString::Format(format, std::abs(at.latitude), LatitudeLetter(at.latitude), std::abs(at.longitude),
                          LongitudeLetter(at.longitude))
      .ToStdWstring();
}

// A node counts as below itself, which callers have to exclude where it matters; a null node is
// below nothing.
bool IsBelow(const CTreeNode* node, const CTreeNode* root) {
  for (; node; node = node->m_pParent) {
    if (node == root) return true;
  }
  return false;
}
}  // namespace

CSSearchPage::CSSearchPage() : CSTabPage(L"") {}

CSSearchPage::~CSSearchPage() = default;

// ---- Creation and layout

bool CSSearchPage::OnCreate() {
  if (!CSTabPage::OnCreate()) return false;
  // The sizes given to the ring and the tree are placeholders; MoveSprite at the end of the
  // creation sets the real ones.
  if (!m_Progress.Create(this, nullptr, kProgressID, Rect(0, 0, 100, 100), 3)) return false;
  m_rgpChild.push_back(&m_Progress);
  m_Progress.ShowSprite(true);
  if (!m_Tree.Create(this, nullptr, kTreeID, Rect(0, 0, 100, 100), 2)) return false;
  m_rgpChild.push_back(&m_Tree);
  CBasicImageResource& res = g_App.m_ImageRes;
  m_NodeImages.Free();
  // Loaded before the branches are added, because AddNode takes a node's icon from m_NodeImages at
  // once.
  if (!m_NodeImages.Create(res.GetSkinPath(L"searchnode.png"), 16) || m_NodeImages.Size() <= kIconPlace) return false;
  // These roots must exist before UpdateSearchTree runs, as the time, place and tag builders
  // return at once for a null root. The branch for photos without Exif is made by its own builder
  // and so comes after these four.
  m_pTimeRoot = AddBranch(L"timenode", kIconTime, false);
  m_pGPSRoot = AddBranch(L"gpsnode", kIconPlace, false);
  m_pTagRoot = AddBranch(L"tagnode", kIconTags, false);
  m_pUserRoot = AddBranch(L"searchnode", kIconCatalogue, true);
  m_Tree.SetExpanIcon(m_NodeImages[kIconExpanded], m_NodeImages[kIconCollapsed]);

  m_ToolImages.Free();
  // The items below use icons 0 to 4.
  if (!m_ToolImages.Create(res.GetSkinPath(L"searchpagetool.png"), 24) || m_ToolImages.Size() < 5) return false;
  const int width = m_rectInParent.width;
  if (!m_ToolPanel.Create(this, nullptr, kPanelID, Rect(10, 0, std::max(width - 20, 1), kToolSide), 2)) return false;
  const struct {
    unsigned int id;
    int icon;
    const wchar_t* tip;
    int x;
  } kItems[] = {{kNewCatalogue, 0, Str(L"Createnewcatalog"), 0},
                {kEditCatalogue, 1, Str(L"Setupcatalog"), 28},
                {kRemoveCatalogue, 2, Str(L"Removecatalog"), 56},
                {kNamePlace, 3, Str(L"RenameGPS"), 90},
                {kRefresh, 4, Str(L"Refresh"), width - 48}};
  for (const auto& item : kItems) {
    if (!m_ToolPanel.AddItem(item.id, Rect(item.x, 0, kToolSide, kToolSide), 1, nullptr, item.tip,
                             m_ToolImages[item.icon])) {
      return false;
    }
  }
  m_ToolPanel.SetBackground(0);
  const CTarnholtImage8& frame = res.m_imgRoundFrame;
  // Pixel 10, 10 is read next, so the frame must be larger than that in both directions.
  if (frame.m_nWidth > 10 && frame.m_nHeight > 10) {
    m_ToolPanel.SetMinBackgroundLight(frame.GetPixel(10, 10).GetGray2());
  }
  m_rgpChild.push_back(&m_ToolPanel);

  // Read before the tree is built: BuildGPSTree looks up each place here, and without the names it
  // would show coordinates.
  LoadPlaceNames();
  const std::string data = UserDataFolder();
  // Without a data folder, or when CopyPath reports failure, the path is left empty rather than
  // holding part of one.
  if (data.empty() || !CopyPath(m_szCatalogueFile, Utf8ToWide(data) + L"/UserSearchTree.db")) {
    m_szCatalogueFile[0] = L'\0';
  }
  UpdateSearchTree();
  // Nothing scans for photos, so the ring would turn for ever after the first build.
  m_Progress.ShowSprite(false);
  UpdateButtons();
  // A page added to a frame that is already laid out gets no move of its own.
  MoveSprite(m_rectInParent);
  return true;
}

void CSSearchPage::MoveSprite(int x, int y, int cx, int cy) {
  CSTabPage::MoveSprite(Rect(x, y, cx, cy));
  m_ToolPanel.MoveSprite(Rect(1, 1, std::max(cx - 11, 1), 27));
  // Refresh is the one button tied to the right edge, so it has to be placed again whenever the
  // width changes; the others keep their places from the left.
  if (const wxSharedPtr<_PANEL_ITEM_> refresh = m_ToolPanel.GetItem(kRefresh)) {
    CSpriteLock lock(&m_ToolPanel);
    refresh->rect = Rect(cx - 38, 0, kToolSide, kToolSide);
    m_ToolPanel.SetRedrawFlag();
  }
  m_Progress.MoveSprite(Rect(5, cy - 45, 40, 40));
  // The tree ends 48 pixels above the bottom, and the 40 pixel ring placed at cy - 45 fits into
  // that strip. The lower limits of 1 keep a very small page from giving empty or negative sizes.
  m_Tree.MoveSprite(Rect(0, 32, std::max(cx, 1), std::max(cy - 80, 1)));
}

void CSSearchPage::Free(bool bFlag) {
  // The order matters: the table's rows point at the nodes, and the nodes point at their icons. So
  // the table goes first, then the nodes with the members that point to them, and the images last.
  m_Tree.ClearTable();
  m_pCurNode = nullptr;
  m_Root.Free();
  m_pTimeRoot = m_pGPSRoot = m_pTagRoot = m_pUserRoot = m_pNoExifNode = nullptr;
  m_NodeImages.Free();
  m_ToolImages.Free();
  CSTabPage::Free(bFlag);
}

Rect CSSearchPage::BusyRing() const {
  // A square of 90 round the middle of the page, in the window's coordinates, since UpdateList
  // hands it to a wait cursor made for the window.
  return ClientToTop(Rect(m_rectInParent.width / 2 - 45, m_rectInParent.height / 2 - 45, 90, 90));
}

CSearchNode* CSSearchPage::AddBranch(const wchar_t* key, int icon, bool user) {
  CSearchNode* const node = AddNode(&m_Root, Str(key), icon);
  // A branch is a heading: without a condition, selecting it runs no search and Refresh stays
  // disabled. AddNode sets the flag for every node, so it is taken back here.
  node->m_bHasCondition = false;
  node->m_bUserNode = user;
  return node;
}

CSearchNode* CSSearchPage::AddNode(CSearchNode* parent, const wchar_t* name, int icon) {
  auto* node = new CSearchNode;
  node->m_strName = name;
  // An icon of -1, as the months and file types use, or one out of range gives a node without a
  // picture.
  node->m_pIcon = icon >= 0 && icon < m_NodeImages.Size() ? m_NodeImages[icon] : nullptr;
  node->m_bHasCondition = true;
  node->m_pParent = parent;
  parent->m_rgpChildren.push_back(node);
  return node;
}

void CSSearchPage::FreeBranch(CSearchNode* root) {
  // The rows go first because they point at the nodes about to be freed.
  m_Tree.ClearTable();
  // A freed node must not stay in m_pCurNode: UpdateList would read it, and OnFolderChange could
  // take a new node at the same address for the old one. The root itself survives and may stay
  // current.
  if (IsBelow(m_pCurNode, root) && m_pCurNode != root) m_pCurNode = nullptr;
  root->FreeChilds();
}

// ---- Messages

bool CSSearchPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  switch (pMes->nMsg) {
    case SPM_TREE_EXPANDED:
      if (pMes->pSender == &m_Tree && pMes->lParam) {
        // Only a node still shown: the tree may have been rebuilt since it was posted.
        for (const TREE_ITEM_FLAT& row : m_Tree.m_rgItems) {
          // The posted address is just compared; the pointer used from here on is the row's own.
          if (row.pNode == reinterpret_cast<CTreeNode*>(pMes->lParam)) {
            OnTreeNodeExpand(static_cast<CSearchNode*>(row.pNode));
            UpdateButtons();
            break;
          }
        }
      }
      break;
    case SPM_TREE_SELCHANGE:
      // The row selected now rather than the node posted, which a rebuild may have freed.
      if (pMes->pSender == &m_Tree) {
        OnFolderChange(GetSelectedNode());
        UpdateButtons();
      }
      break;
    case SPM_PANEL_ITEM_CLICKED:
      switch (pMes->wParam) {
        case kNewCatalogue: OnCreateFolder(); break;
        case kEditCatalogue: OnSetFolder(); break;
        case kRemoveCatalogue: OnDeleteFolder(); break;
        // With false the photos already listed are reused where they still match, instead of
        // starting from an empty list.
        case kRefresh: UpdateList(false); break;
        case kNamePlace: OnGiveGPSName(GetSelectedNode()); break;
        default: break;
      }
      break;
    case kScanMessage:
      if (pMes->wParam == 1) {
        m_Progress.ShowSprite(true);
      } else if (pMes->wParam == 2) {
        UpdateSearchTree();
        m_Progress.ShowSprite(false);
      }
      break;
    default: break;
  }
  return CSTabPage::ProcessMessage(pMes);
}

// Rows know their nodes as CTreeNode. The cast holds as long as the nodes put into the tree are
// CSearchNode objects, as AddNode makes them.
CSearchNode* CSSearchPage::GetSelectedNode() { return static_cast<CSearchNode*>(m_Tree.GetCurSelNode()); }

bool CSSearchPage::IsTagNodeSelected() {
  const CSearchNode* node = GetSelectedNode();
  return node && node->m_bTagNode;
}

void CSSearchPage::UpdateButtons() {
  const CSearchNode* s = GetSelectedNode();
  // The heading of the user's branch is a user node without a condition, so it can take a new
  // catalogue but cannot itself be edited or removed.
  const bool user = s && s->m_bUserNode, search = s && s->m_bHasCondition;
  m_ToolPanel.EnableItem(kNewCatalogue, user);
  m_ToolPanel.EnableItem(kEditCatalogue, user && search);
  m_ToolPanel.EnableItem(kRemoveCatalogue, user && search && s->m_pParent);
  // A place is recognised by its latitude criterion, which BuildGPSTree sets together with the
  // longitude.
  m_ToolPanel.EnableItem(kNamePlace, s && s->m_Condition.rgItem[SEARCH_CONDITION::kLatitude].nCompare != COMP_ANY);
  m_ToolPanel.EnableItem(kRefresh, search);
}

void CSSearchPage::OnTreeNodeExpand(CSearchNode* node) {
  if (!node) return;
  CTreeNode* selected = m_Tree.GetCurSelNode();
  // Collapsing a node hides the rows below it. If the selected node is among them, the selection
  // moves up to the collapsed node; otherwise it stays where it was.
  if (!node->m_bExpanded && selected != node && IsBelow(selected, node)) selected = node;
  m_Tree.UpdateTable();
  // Selected again after the table is rebuilt, since the node's row may have changed.
  if (selected) m_Tree.SelectItem(selected, false);
}

void CSSearchPage::OnFolderChange(CSearchNode* node) {
  // Selecting the current node again runs no second search; Refresh is there for that.
  if (node == m_pCurNode) return;
  m_pCurNode = node;
  // A heading becomes the current node too, but the photo list keeps what it showed.
  if (node && node->m_bHasCondition) UpdateList(true);
}

// ---- The tree from the database

void CSSearchPage::UpdateSearchTree() {
  // Freeing the old branches clears the table of rows, so the tree shows its new nodes after the
  // rebuild at the end.
  BuildTimeTree();
  BuildGPSTree();
  BuildTagTree();
  BuildNoExifTree();
  LoadUserTree();
  RefreshTree();
  m_Tree.SetRoot(&m_Root);
}

void CSSearchPage::RefreshTree() { m_Tree.UpdateTable(); }

void CSSearchPage::BuildTimeTree() {
  if (!m_pTimeRoot) return;
  FreeBranch(m_pTimeRoot);
  std::vector<unsigned> years;
  std::vector<std::pair<unsigned, unsigned>> months;
  ForEachRecord([&](const PHOTO_DATA& head, const wchar_t*, const wchar_t*, uint32_t, uint32_t) {
    const unsigned year = head.Year(), month = head.Month();
    // Year 0 marks a record without a date, which gets no place in this branch.
    if (year == 0) return true;
    if (std::find(years.begin(), years.end(), year) == years.end()) years.push_back(year);
    const std::pair<unsigned, unsigned> pair(year, month);
    // Kept as pairs, so that May of one year does not hide May of another. A month outside 1 to 12
    // leaves the photo under its year alone and never reaches kMonthKeys as an index.
    if (month >= 1 && month <= 12 && std::find(months.begin(), months.end(), pair) == months.end()) {
      months.push_back(pair);
    }
    return true;
  });
  static const wchar_t* const kMonthKeys[12] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                                L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  for (const unsigned year : years) {
    CSearchNode* const node = AddNode(m_pTimeRoot, std::to_wstring(year).c_str(), kIconTime);
    const int32_t y = int32_t(year) * 10000;
    // Dates are compared as year, month and day in one number: 2023 covers 20230000 to 20239999.
    node->m_Condition.rgItem[SEARCH_CONDITION::kDate] = Criterion(COMP_DATE_RANGE, y, y + 10000 - 1);
    for (const auto& [ofYear, month] : months) {
      if (ofYear != year) continue;
      CSearchNode* const child = AddNode(node, Str(kMonthKeys[month - 1]), -1);
      child->m_nData = month;
      const int32_t m = y + int32_t(month) * 100;
      // May 2023 runs from 20230500 to 20230532, which takes in day 31 and stays below June at
      // 20230600. One width therefore does for months of any length.
      child->m_Condition.rgItem[SEARCH_CONDITION::kDate] = Criterion(COMP_DATE_RANGE, m, m + 32);
    }
    node->Sort(9);
  }
  m_pTimeRoot->Sort(0);
}

void CSSearchPage::BuildGPSTree() {
  if (!m_pGPSRoot) return;
  FreeBranch(m_pGPSRoot);
  std::vector<SEED> coarse, fine;
  ForEachRecord([&](const PHOTO_DATA& head, const wchar_t*, const wchar_t*, uint32_t, uint32_t) {
    // A position of 0, 0 is none; either sign of either coordinate is a place.
    if (head.dLatitude == 0 && head.dLongitude == 0) return true;
    const SEED at{head.dLatitude, head.dLongitude};
    // The same position is offered to both sets, which thin it out independently: the coarse seeds
    // become the upper nodes and the fine ones the nodes below them.
    AddSeed(coarse, at, kCoarseStep);
    AddSeed(fine, at, kFineStep);
    return true;
  });
  const auto place = [this](CSearchNode* parent, const SEED& at, int32_t tolerance, const wchar_t* format) {
    CSearchNode* const node = AddNode(parent, L"", kIconPlace);
    // The conditions are set before the name, because FindNameInSet finds a stored name by them.
    node->m_Condition.rgItem[SEARCH_CONDITION::kLatitude] =
        Criterion(COMP_NEAR, PositionCode(at.latitude), tolerance);
    node->m_Condition.rgItem[SEARCH_CONDITION::kLongitude] =
        Criterion(COMP_NEAR, PositionCode(at.longitude), tolerance);
    // A record with an empty name (one of an older, shorter size) names nothing.
    const int named = FindNameInSet(node);
    const wchar_t* stored = named >= 0 ? m_GPSNames.m_rgItems[size_t(named)].szName : L"";
    // The text from PlaceText is a temporary that lasts to the end of this statement, so the
    // assignment has to happen here and the pointer must not be kept.
    node->m_strName = stored[0] ? stored : PlaceText(at, format).c_str();
    return node;
  };
  for (const SEED& seed : coarse) {
    CSearchNode* const node = place(m_pGPSRoot, seed, kCoarseTolerance, L"%.1f%c,%.1f%c");
    const COMP_ITEM& latitude = node->m_Condition.rgItem[SEARCH_CONDITION::kLatitude];
    const COMP_ITEM& longitude = node->m_Condition.rgItem[SEARCH_CONDITION::kLongitude];
    for (const SEED& at : fine) {
      // The parent's own criteria decide, so a fine place is listed where a search of the parent
      // would reach it. If it meets several coarse nodes, it appears under each.
      if (latitude.Meet(PositionCode(at.latitude), nullptr) && longitude.Meet(PositionCode(at.longitude), nullptr)) {
        place(node, at, kFineTolerance, L"%.2f%c,%.2f%c");
      }
    }
  }
}

void CSSearchPage::BuildTagTree() {
  if (!m_pTagRoot) return;
  FreeBranch(m_pTagRoot);
  std::vector<std::wstring> tags;
  std::unordered_set<std::wstring> seen;
  ForEachRecord([&](const PHOTO_DATA&, const wchar_t*, const wchar_t* list, uint32_t, uint32_t) {
    CPhotoCache::_TAG_ parsed[16];
    const int n = CPhotoCache::ParseTags(list, parsed, 16);
    for (int i = 0; i < n; ++i) {
      // The lower-case form decides whether a tag is new, and the first spelling met is shown:
      // "Beach" and later "beach" give one node, "Beach". MeetTag ignores case as well, so that
      // node finds both.
      if (seen.insert(Lower(parsed[i].szTag)).second) tags.emplace_back(parsed[i].szTag);
    }
    return true;
  });
  for (const std::wstring& tag : tags) {
    CSearchNode* const node = AddNode(m_pTagRoot, tag.c_str(), kIconTag);
    node->m_bTagNode = true;
    CutCopy(node->m_Condition.szTag, tag.c_str());
    node->m_Condition.bTagAnd = true;
  }
}

void CSSearchPage::BuildNoExifTree() {
  // The first build makes the branch and later ones empty it, so it keeps its place among the
  // others.
  if (!m_pNoExifNode) {
    m_pNoExifNode = AddBranch(L"noexif", kIconNoExif, false);
  } else {
    FreeBranch(m_pNoExifNode);
  }
  std::vector<int> types;
  ForEachRecord([&](const PHOTO_DATA& head, const wchar_t*, const wchar_t*, uint32_t, uint32_t) {
    const int type = head.byImageType;
    if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    return true;
  });
  bool other = false;
  for (const int type : types) {
    CSearchNode* node;
    // These two types get a node each, limited to files without Exif; the remaining types share a
    // single node, which the flag keeps from being added twice.
    if (type == IMAGE_TYPE_JPEG || type == IMAGE_TYPE_RAW) {
      node = AddNode(m_pNoExifNode, type == IMAGE_TYPE_JPEG ? Str(L"JPGFile") : Str(L"RAWFile"), -1);
      node->m_Condition.rgItem[SEARCH_CONDITION::kType] = Criterion(COMP_EQUAL, type, 0);
      node->m_Condition.rgItem[SEARCH_CONDITION::kHasExif] = Criterion(COMP_EQUAL, 0, 0);
    } else if (!other) {
      other = true;
      node = AddNode(m_pNoExifNode, Str(L"OtherType"), -1);
      node->m_Condition.rgItem[SEARCH_CONDITION::kType] = Criterion(COMP_RANGE, IMAGE_TYPE_BMP, IMAGE_TYPE_RAW);
    }
  }
}

// ---- Place names

void CSSearchPage::LoadPlaceNames() {
  m_GPSNames.m_rgItems.clear();
  // After a failed load the list is emptied again, so that no partly read names are used.
  if (!m_GPSNames.Load(kPlaceNameFile)) m_GPSNames.m_rgItems.clear();
  // A stored name may fill its field.
  for (GPS_NAME& name : m_GPSNames.m_rgItems) name = GPS_NAME::Load(reinterpret_cast<const uint8_t*>(&name));
}

int CSSearchPage::FindNameInSet(const CSearchNode* node) const {
  if (!node) return -1;
  const COMP_ITEM& latitude = node->m_Condition.rgItem[SEARCH_CONDITION::kLatitude];
  const COMP_ITEM& longitude = node->m_Condition.rgItem[SEARCH_CONDITION::kLongitude];
  // In 64 bits: stored values are whatever the file held.
  const auto within = [](const COMP_ITEM& mine, const COMP_ITEM& stored) {
    // The distance must be less than the stored tolerance and the two tolerances equal, which
    // keeps names of coarse and fine places apart. With 1000 stored at tolerance 100, a node at
    // 1050 with the same tolerance matches; one at 1100, or one with tolerance 10, does not.
    return std::llabs(int64_t(mine.nValue1) - stored.nValue1) < int64_t(stored.nValue2) &&
           mine.nValue2 == stored.nValue2;
  };
  for (size_t i = 0; i < m_GPSNames.m_rgItems.size(); ++i) {
    const GPS_NAME& name = m_GPSNames.m_rgItems[i];
    if (within(latitude, name.itemLatitude) && within(longitude, name.itemLongitude)) return int(i);
  }
  return -1;
}

void CSSearchPage::OnGiveGPSName(CSearchNode* node) {
  if (!node) return;
  wchar_t name[GPS_NAME::kNameChars] = {};
  sscpy(name, std::size(name), node->m_strName.c_str());
  // The box starts with the name now shown. Cancelling or leaving it empty changes nothing, so a
  // name can be replaced here but not removed.
  if (!GetStringFromUser(name, int(GPS_NAME::kNameChars - 1), Str(L"RenameGPS"), Str(L"RenameGPSTip"),
                         Point(-1, -1)) ||
      !name[0]) {
    return;
  }
  // Found by nearness, not by identity: if the node lies within reach of a place named before,
  // that record is renamed and no second one is added.
  const int found = FindNameInSet(node);
  if (found < 0) {
    GPS_NAME record;
    record.itemLatitude = node->m_Condition.rgItem[SEARCH_CONDITION::kLatitude];
    record.itemLongitude = node->m_Condition.rgItem[SEARCH_CONDITION::kLongitude];
    CutCopy(record.szName, name);
    m_GPSNames.m_rgItems.push_back(record);
  } else {
    CutCopy(m_GPSNames.m_rgItems[size_t(found)].szName, name);
  }
  node->m_strName = name;
  // The new name already stands in memory and in the node, so a failed save is reported but the
  // name still holds while the page lives.
  if (!m_GPSNames.Save(kPlaceNameFile)) {
    ShowOkBox(Str(L"gpsnamesavefailed"), MessageIcon::Error);
  }
  {
    CSpriteLock lock(&m_Tree);
    // The picture of the old name is dropped so that the row is drawn with the new one; the sprite
    // lock keeps the tree from using it meanwhile.
    node->m_bmpName.Free();
  }
  m_Tree.SetRedrawFlag();
}

// ---- The search

bool CSSearchPage::MeetCondition(const PHOTO_DATA& record, const wchar_t* name, int type, const SEARCH_CONDITION& cond) {
  using C = SEARCH_CONDITION;
  const COMP_ITEM* const item = cond.rgItem;
  const bool exif = record.HasExif();
  const int width = record.wWidth, height = record.wHeight;
  // Packed as BuildTimeTree packs its ranges: 14 May 2023 is 20230514. Without a year the date is
  // 0.
  const int date = record.Year() ? int(record.Year() * 10000 + record.Month() * 100 + record.Day()) : 0;
  const int flags = record.byExposureFlags, picture = record.byPictureClass;
  // In ten-thousandths, rounded down: 1/250 becomes 40 and 1/4000 becomes 2. A denominator of 0
  // gives 0 instead of a division.
  const int exposure =
      record.wExposureDenominator ? int(uint32_t(record.wExposureNumerator) * 10000u / record.wExposureDenominator) : 0;
  // The 8-bit texts are widened only for a word test, the one kind that reads them.
  wchar_t make[sizeof record.szMake] = {}, model[sizeof record.szModel] = {};
  if (item[C::kMake].nCompare == COMP_WORDS) Widen(record.szMake, make);
  if (item[C::kModel].nCompare == COMP_WORDS) Widen(record.szModel, model);
  // One entry per criterion, in the order of the SEARCH_CONDITION indices, because the loop below
  // pairs item[i] with values[i]; a new criterion needs its entry at the same position. Bit fields
  // are taken apart here: byExposureFlags of 70 gives 2, 1 and 1. Without Exif those three and the
  // ISO value become 65535, so that they are not mistaken for a real 0.
  const struct {
    int x;
    const wchar_t* t;
  } values[C::kItems] = {{0, name},
                         {type, nullptr},
                         {width, nullptr},
                         {height, nullptr},
                         {std::max(width, height), nullptr},
                         {width > height ? 1 : 0, nullptr},
                         {int(record.dwFileLength), nullptr},
                         {exif ? 1 : 0, nullptr},
                         {date, nullptr},
                         {0, make},
                         {0, model},
                         {exif ? flags & 3 : 65535, nullptr},
                         {exif ? flags >> 2 & 15 : 65535, nullptr},
                         {exif ? flags >> 6 & 3 : 65535, nullptr},
                         {exif ? int(record.byISO) : 65535, nullptr},
                         {int(record.byFNumber), nullptr},
                         {exposure, nullptr},
                         {picture & 7, nullptr},
                         {picture >> 3 & 3, nullptr},
                         {picture >> 5 & 1, nullptr},
                         {picture >> 6 & 1, nullptr},
                         {picture >> 7 & 1, nullptr},
                         {0, nullptr},
                         {PositionCode(record.dLatitude), nullptr},
                         {PositionCode(record.dLongitude), nullptr}};
  for (int i = 0; i < C::kItems; ++i) {
    // Every criterion has to be met, and the first that fails ends the test. The reserved one is
    // passed over.
    if (i != C::kReserved && !item[i].Meet(values[i].x, values[i].t)) return false;
  }
  return true;
}

bool CSSearchPage::MeetTag(const wchar_t* tags, const CSearchNode* node) {
  CPhotoCache::_TAG_ photo[16];
  int photoCount = -1;  // parsed when a node has tags
  for (; node;) {
    const CTreeNode* parent = node->m_pParent;
    // The climb goes on only while the parent is a user node, so a catalogue inside another one
    // also has to meet the outer one's tags.
    const CSearchNode* next =
        parent && static_cast<const CSearchNode*>(parent)->m_bUserNode ? static_cast<const CSearchNode*>(parent) : nullptr;
    CPhotoCache::_TAG_ wanted[16];
    const int n = CPhotoCache::ParseTags(node->m_Condition.szTag, wanted, 16);
    // A node without tags asks for nothing and the climb simply goes on. A photo without tags
    // fails at the first node that has some.
    if (n > 0) {
      if (photoCount < 0) photoCount = CPhotoCache::ParseTags(tags, photo, 16);
      if (photoCount == 0) return false;
      const auto held = [&](const CPhotoCache::_TAG_& tag) {
        return std::any_of(photo, photo + photoCount,
                           [&](const CPhotoCache::_TAG_& p) { return wcscasecmp(p.szTag, tag.szTag) == 0; });
      };
      // bTagAnd asks for all of the node's tags, otherwise one is enough. A photo tagged "Sea"
      // meets a node wanting "sea" or "lake", but not one wanting both "sea" and "boat".
      const bool met = node->m_Condition.bTagAnd ? std::all_of(wanted, wanted + n, held)
                                                 : std::any_of(wanted, wanted + n, held);
      if (!met) return false;
    }
    node = next;
  }
  return true;
}

uint32_t CSSearchPage::FindPhotos(CSearchNode* node, const std::function<void(int, const wchar_t*)>& found,
                                  const std::function<void(int)>& progress) {
  if (!node) return 0;
  SEARCH_CONDITION condition;
  // MeetCondition does not look at the tags in this condition; MeetTag tests them from the node
  // itself, level by level.
  node->GetCombineCondition(&condition);
  node->m_nFound = 0;
  int shown = -1;
  ForEachRecord([&](const PHOTO_DATA& head, const wchar_t* path, const wchar_t* tags, uint32_t walked, uint32_t total) {
    const int type = CImageCodec::GetImageType(path);
    wchar_t name[CPhotoItem::kPathLength];
    FileTitle(path, name, std::size(name));
    if (MeetCondition(head, name, type, condition) && MeetTag(tags, node)) {
      ++node->m_nFound;
      if (found) found(type, path);
    }
    // Widened first, because 50,000,000 bytes times 100 no longer fits in 32 bits. The total
    // cannot be 0 here, as a record has already been walked.
    const int percent = int(uint64_t(walked) * 100 / total);
    // Reported when the whole percentage changes, not for each record. Starting from -1 lets 0 be
    // reported as well.
    if (percent != shown && progress) progress(shown = percent);
    // False ends the walk, so the search stops at kMaxFound photos and later records are not
    // looked at.
    return node->m_nFound < kMaxFound;
  });
  return node->m_nFound;
}

void CSSearchPage::UpdateList(bool bNew) {
  if (!m_pPhotoList || !m_pCurNode || !m_pCurNode->m_bHasCondition) return;
  CSAlbumPhotoList& list = *m_pPhotoList;
  // A refresh sets the current photos aside before the search, since TryAddItemByCache below draws
  // on them; a new search starts from an empty list.
  if (bNew) {
    list.ResetList();
  } else {
    list.CacheCurrentList();
  }
  {
    CRenderWindow* const wnd = GetTopWnd();
    const CWaitCursor wait(wnd, BusyRing());
    // Without a window, or with another kind of progress sprite, ring is null and the search runs
    // without showing progress.
    auto* const ring = wnd ? dynamic_cast<CSProgress*>(wnd->GetProgressSprite()) : nullptr;
    FindPhotos(
        m_pCurNode,
        [&](int type, const wchar_t* path) {
          if (bNew) {
            list.AddPhotoItem(type, path);
          } else {
            list.TryAddItemByCache(type, path);
          }
        },
        [ring](int percent) {
          if (ring) ring->SetProgress(percent);
        });
  }
  // Freed after the search, when no further photo can ask for it. Sorting comes last because the
  // photos were added in database order.
  if (!bNew) list.FreeCache();
  list.Sort();
}
