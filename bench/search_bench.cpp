// The search page's search over 100,000 synthetic photo records: a year node, and a catalogue
// with words on the file name and two keyword tags, each matching fewer than 512 photos so that
// the whole database is walked. Beside each, the same records in an in-memory SQLite table
// queried with the equivalent WHERE clause, when libsqlite3-dev is installed. The target is
// under 100 ms:
//   build/bench/search_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "PhotoCache.h"
#include "SSearchPage.h"
#include "SearchCondition.h"
#include "support/PhotoRecords.h"

#ifdef VELMORA_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {
constexpr int kRecords = 100000;
const wchar_t* const kTags[] = {L"sea", L"sun", L"dog", L"cat", L"family", L"garden", L"snow", L"city"};

struct SYNTHETIC {
  std::wstring path, name, tags;
  int year, month, day;
  double latitude, longitude;
};

// Record i: years 2005 to 2024, with every 400th photo from 2004; two or three of the tags.
SYNTHETIC Synthetic(int i) {
  SYNTHETIC s;
  s.year = i % 400 == 0 ? 2004 : 2005 + i % 20;
  s.month = 1 + i % 12;
  s.day = 1 + i % 28;
  s.name = L"IMG_" + std::to_wstring(10000 + i);
  s.path = L"/home/user/Pictures/" + std::to_wstring(s.year) + L"/" + s.name + L".jpg";
  s.tags = std::wstring(kTags[i % 8]) + L" " + kTags[(i / 8) % 8];
  if (i % 3 == 0) s.tags += std::wstring(L" ") + kTags[(i / 64) % 8];
  s.latitude = i % 5 == 0 ? 0 : 40 + (i % 997) * 0.01;
  s.longitude = i % 5 == 0 ? 0 : -8 - (i % 991) * 0.01;
  return s;
}

void FillDatabase() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  for (int i = 0; i < kRecords; ++i) {
    const SYNTHETIC s = Synthetic(i);
    PHOTO_DATA head{};
    head.byImageType = 1;
    head.wWidth = 6000;
    head.wHeight = 4000;
    head.dwFileLength = 8000000;
    head.SetDate(PackedPhotoDate(unsigned(s.year), unsigned(s.month), unsigned(s.day), true));
    head.byISO = 2;
    head.byFNumber = 56;
    head.dLatitude = s.latitude;
    head.dLongitude = s.longitude;
    if (!g_PhotoDB.PushBack(PhotoRecord(head, s.path, s.tags).data())) std::abort();
  }
}

// The nodes the searches run on: a year under the time root, and a catalogue under the
// catalogue root with words "IMG_1" and "77" on the name and the tags "sea" and "sun", both.
struct NODES {
  CSearchNode root;  // owns the rest
  CSearchNode* year = nullptr;
  CSearchNode* catalogue = nullptr;
  NODES() {
    CSearchNode* const times = Add(&root);
    CSearchNode* const catalogues = Add(&root);
    times->m_bHasCondition = catalogues->m_bHasCondition = false;
    catalogues->m_bUserNode = true;
    year = Add(times);
    COMP_ITEM& date = year->m_Condition.rgItem[SEARCH_CONDITION::kDate];
    date.nCompare = COMP_DATE_RANGE;
    date.nValue1 = 20040000;
    date.nValue2 = 20049999;
    catalogue = Add(catalogues);
    catalogue->m_bUserNode = true;
    COMP_ITEM& name = catalogue->m_Condition.rgItem[SEARCH_CONDITION::kName];
    name.nCompare = COMP_WORDS;
    std::wcscpy(name.szText, L"IMG_1 77");
    std::wcscpy(catalogue->m_Condition.szTag, L"sea sun");
    catalogue->m_Condition.bTagAnd = true;
  }
  static CSearchNode* Add(CSearchNode* parent) {
    auto* node = new CSearchNode;
    node->m_bHasCondition = true;
    node->m_pParent = parent;
    parent->m_rgpChildren.push_back(node);
    return node;
  }
};

#ifdef VELMORA_HAVE_SQLITE
// The same records as rows, with the tags padded by blanks for whole-word matches.
sqlite3* Table() {
  static sqlite3* db = nullptr;
  if (db) return db;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return nullptr;
  sqlite3_exec(db,
               "CREATE TABLE photos(path TEXT, name TEXT, type INT, width INT, height INT, date INT, tags TEXT,"
               " latitude REAL, longitude REAL); BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO photos VALUES(?,?,1,6000,4000,?,?,?,?)", -1, &insert, nullptr);
  for (int i = 0; i < kRecords; ++i) {
    const SYNTHETIC s = Synthetic(i);
    const std::string path(s.path.begin(), s.path.end()), name(s.name.begin(), s.name.end());
    const std::string tags = " " + std::string(s.tags.begin(), s.tags.end()) + " ";
    sqlite3_bind_text(insert, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, s.year * 10000 + s.month * 100 + s.day);
    sqlite3_bind_text(insert, 4, tags.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 5, s.latitude);
    sqlite3_bind_double(insert, 6, s.longitude);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  return db;
}

// Best of five runs of the query, in seconds, and the rows it gave.
double QuerySeconds(const char* where, int* rows) {
  sqlite3* db = Table();
  if (!db) return -1;
  const std::string sql = std::string("SELECT type, path FROM photos WHERE ") + where + " LIMIT 512";
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) return -1;
  double best = -1;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    *rows = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(query, 1));
      ++*rows;
    }
    sqlite3_reset(query);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (best < 0 || s < best) best = s;
  }
  sqlite3_finalize(query);
  return best;
}
#endif

void ReportPeer(benchmark::State& state, const char* where, double ours) {
#ifdef VELMORA_HAVE_SQLITE
  int rows = 0;
  const double s = QuerySeconds(where, &rows);
  if (s < 0) {
    state.SetLabel("sqlite failed");
    return;
  }
  state.counters["sqlite_ms"] = s * 1000;
  state.counters["sqlite_rows"] = rows;
  state.counters["ours/sqlite"] = ours / s;
#else
  (void)where;
  (void)ours;
  state.SetLabel("without sqlite");
#endif
}

void Search(benchmark::State& state, CSearchNode* node, const char* where) {
  FillDatabase();
  uint32_t found = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    found = CSSearchPage::FindPhotos(
        node, [](int type, const wchar_t* path) { benchmark::DoNotOptimize(type + path[0]); }, [](int) {});
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["found"] = found;
  const double ours = total / double(state.iterations());
  state.counters["ours_ms"] = ours * 1000;
  ReportPeer(state, where, ours);
}

void BM_SearchYear(benchmark::State& state) {
  NODES nodes;
  Search(state, nodes.year, "date >= 20040000 AND date < 20049999");
}
BENCHMARK(BM_SearchYear)->Unit(benchmark::kMillisecond);

void BM_SearchCatalogue(benchmark::State& state) {
  NODES nodes;
  Search(state, nodes.catalogue,
         "instr(name, 'IMG_1') > 0 AND instr(name, '77') > 0 AND lower(tags) LIKE '% sea %' AND"
         " lower(tags) LIKE '% sun %'");
}
BENCHMARK(BM_SearchCatalogue)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
