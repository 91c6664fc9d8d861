#pragma once
// The stroke grower of the keep/drop page: it trains a small fully connected network on the
// stroked pixels at every stroke end, maps every pixel of the photo to an object probability,
// grows the strokes on a reduced copy where colour similarity or a confident network verdict
// admits a neighbour, and opens an unknown band whose width follows how well the network
// separates the two sides. With too few stroked pixels it falls back to CStrokeGrow.
//
// Runs on the calling thread (the page runs it as a job, CStrokeProposal); the samples, the
// training batches' inputs, the full-size probability map and the reduced copy spread their
// rows over the algorithm thread's helper pool, with the same result as on one thread. Training draws from TarnholtRand, so a
// seed makes a run repeatable.
#include <cstdint>

#include "Algorithm.h"
#include "Channel.h"
#include "NeuralNetwork.h"

class CStrokeGrow2 {
 public:
  static constexpr int MIN_SAMPLES = 1000;
  static constexpr int TRAINING_SAMPLES = 100000;
  static constexpr int BATCH = 16;
  // A network above this PSNR separates the strokes well enough to relabel cells.
  static constexpr float GOOD_PSNR = 28;
  static constexpr uint8_t CELL_DROP = 64;
  static constexpr uint8_t CELL_KEEP = 128;

  // Both masks at the photo's size, 0 and 255. False when the stroke map does not have the
  // photo's size, a mask is missing, or memory runs out after training.
  bool GrowStroke(wxSharedPtr<CChannel8> strokes, wxSharedPtr<CChannel8> keepMask, wxSharedPtr<CChannel8> outerMask,
                  const CTarnholtImage16* pImage);
  bool GrowStrokeByDrop(wxSharedPtr<CChannel8> strokes, wxSharedPtr<CChannel8> keepMask,
                        wxSharedPtr<CChannel8> outerMask, const CChannel16* pLabels);
  // -1 before any training, 1 when the last training separated the strokes, else 0.
  int IsSuitableForStrokeMatting() const { return m_nStrokeMatting; }

  // Steps, public for the tests.
  bool CreateNN();
  bool TrainNN();
  bool CreateSmallSample();
  bool BuildDifMap();
  bool GrowSmall();
  bool GenerateSmallTrimap();
  // Both full-size masks (w x h) from the reduced trimap: keep where a cell is keep, outer
  // everywhere but drop cells.
  bool SpreadSmallTrimap(CChannel8& keepMask, CChannel8& outerMask, uint32_t w, uint32_t h) const;
  // The nine features of an inner photo pixel: 3 x 3 mean, vertical and horizontal ranges.
  static void GetPxVec(const CPixel16* pPixel, int nRowLength, float* pFeatures);
  // The same for nCount pixels of one row from pPixel on, 9 values each.
  static void GetPxVecs(const CPixel16* pPixel, int nRowLength, int nCount, float* pFeatures);

  CTarnholtImage8 m_SmallSample;   // per cell sRGB mean colour, alpha the mean network output
  CTarnholtImage8 m_SmallDifMap;   // bytes laid out as CStrokeGrow::m_DifMap
  const CTarnholtImage16* m_pImage = nullptr;  // borrowed for one call
  int m_nScale = 1;
  wxSharedPtr<CChannel8> m_pStrokeMap;
  CChannel8 m_SmallTrimap;  // 0 unknown, 64 drop, 128 keep
  CChannel8 m_ProbMap;      // network output x 255; 0 on the outermost rows and columns
  CNeuralNetwork m_Network;
  int m_nStrokeMatting = -1;
  // Training presents every sample at least once and TRAINING_SAMPLES at least; a limit above
  // 0 stops it after that many (a coarse network sooner). m_bTrainingCut: the last training
  // stopped at the limit.
  int m_nTrainingLimit = 0;
  bool m_bTrainingCut = false;

 private:
  bool BuildProbMap();
  float LastPSNR() const;
};

// A stroke's proposal as a job of the algorithm thread (or run on the calling thread): the keep
// and outer masks grown from the stroke map, by the segment map for drop strokes alone, else by
// the stroke network. The caller fills the fields and leaves them and what they point to alone
// until the run has ended; there is no parameter record. False as the grower's entry.
class CStrokeProposal : public CAlgorithm {
 public:
  bool DoAlgorithm() override;

  wxSharedPtr<CChannel8> m_pStrokes, m_pKeep, m_pOuter;
  const CTarnholtImage16* m_pImage = nullptr;  // the photo the network learns from
  const CChannel16* m_pLabels = nullptr;       // the segment map drop strokes grow by
  bool m_bDropOnly = false;
  int m_nTrainingLimit = 0;  // the grower's, for a coarse proposal
  int m_nSuitable = -1;      // the network's verdict (IsSuitableForStrokeMatting) of the last run
  bool m_bCoarse = false;    // the last run's training stopped at the limit
};
