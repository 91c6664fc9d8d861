#pragma once
// Display tests of whole print jobs through GTK's "Print to File" printer: the job runs in a
// private working folder (the file printer writes output.pdf there) with only the file backend
// (the CUPS backend would wait for a server), the print dialog's default button, Print, is
// pressed from outside while the job runs (GTK finds no file printer for a job without its
// dialog), and the PDF comes back as pixels through pdftoppm. The page set-up must name the
// printer "Print to File", or the dialog starts with none chosen and Print disabled.
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "Pixel.h"
#include "Rect.h"

// A binary PPM (P6) as pdftoppm writes it.
struct CRaster {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    if (magic != "P6" || w <= 0 || h <= 0 || maxval != 255) return false;
    rgb.resize(size_t(w) * size_t(h) * 3);
    return bool(in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())));
  }
  // The bounding box of the pixels near a colour; empty when there are none.
  Rect Find(CPixel8 c) const {
    int l = w, t = h, r = -1, b = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        if (std::abs(p[0] - c.r) < 40 && std::abs(p[1] - c.g) < 40 && std::abs(p[2] - c.b) < 40) {
          l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        }
      }
    }
    return r < 0 ? Rect() : Rect(l, t, r - l + 1, b - t + 1);
  }
};

class CPrintToFile {
 public:
  CPrintToFile() {
    char pattern[] = "/tmp/velmora-printjob-XXXXXX";
    if (!mkdtemp(pattern)) return;
    m_folder = pattern;
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_folder);
    g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);
  }
  ~CPrintToFile() {
    if (m_folder.empty()) return;
    std::filesystem::current_path(m_previous);
    std::filesystem::remove_all(m_folder);
  }
  CPrintToFile(const CPrintToFile&) = delete;
  CPrintToFile& operator=(const CPrintToFile&) = delete;

  // False when the folder or a tool is missing.
  bool Ready() const { return !m_folder.empty() && RunTool("which pdftoppm") && RunTool("which xdotool"); }
  // Runs job, which opens the print dialog, pressing its Print button until the job returns: a
  // press before the dialog is up, or before it has chosen the file printer, is lost. Past the
  // limit (times kSlowdown) the dialog is cancelled instead, so that a job that never printed
  // fails its test rather than waiting for ever.
  template <class Job>
  auto Run(Job job, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::atomic<bool> done{false};
    std::thread presser([&done, end = std::chrono::steady_clock::now() + limit * kSlowdown] {
      const auto press = [](const char* key) {
        RunTool(std::string("xdotool search --name '^Print$' windowfocus --sync key ") + key);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      };
      while (!done && std::chrono::steady_clock::now() < end) press("Return");
      while (!done) press("Escape");
    });
    auto result = job();
    done = true;
    presser.join();
    return result;
  }
  std::filesystem::path Pdf() const { return m_folder / "output.pdf"; }
  // The PDF's first page at ppi pixels per inch.
  bool Rasterise(int ppi, CRaster* page) const {
    if (!std::filesystem::exists(Pdf())) return false;
    const std::string out = (m_folder / "page").string();
    return RunTool("pdftoppm -r " + std::to_string(ppi) + " -singlefile '" + Pdf().string() + "' '" + out + "'") &&
           page->Load(out + ".ppm");
  }

 private:
  std::filesystem::path m_folder;
  std::filesystem::path m_previous;
};
