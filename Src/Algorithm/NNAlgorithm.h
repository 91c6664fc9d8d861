#pragma once
// Image algorithms that run a trained convolutional network over an image: the base cuts the
// image into row bands for the helper pool and each band into patches with a margin of context,
// and runs every patch through the band's own copy of the network. What the patches are read
// from and where the output goes is left to the derived class.
//
// CNNDeLensBlur sharpens focus blur on the luminance only: the network reads 8-bit sRGB
// luminance / 255 over a patch grown by half its shrink and returns the patch's sharp luminance
// in the same scale; colour and alpha stay those of the source.
#include "Algorithm.h"
#include "Channel.h"
#include "NeuralNetwork.h"
#include "Rect.h"

class CNNAlgorithm : public CAlgorithm {
 public:
  // A ".nnm" weight file through the engine's checked reader; false when it cannot be read.
  // The network stays loaded for later runs.
  bool LoadNetwork(const wchar_t* path);

  // False at once without a loaded network; false when a band or the derived class fails.
  bool DoAlgorithm() override;
  // One band: the patches of its destination rows, through a private copy of the network.
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // The patch side in lo..hi that leaves the fullest last patch across and down (the first on
  // ties, lo when none leaves a partial patch), at most the width.
  static int DecideBestPatchSize(int lo, int hi, int width, int height);
  // The plane at the image's size, each byte the sRGB code of the pixel's grey.
  static bool BuildGrayscaleChannel(const CTarnholtImage16* pImage, CChannel8* pGray);
  // Replaces the image's luminance by the plane's sRGB bytes through the YUV form; chroma and
  // alpha change only by the rounding of the conversion.
  static bool PutbackGrayscaleChannel(CTarnholtImage16* pImage, const CChannel8* pGray);

  // Test hook: runs use this patch side instead of the chosen one (and so bands of its height);
  // 0 switches it off.
  static void ForcePatchSizeForTest(int nSize);

  virtual bool PrepareInput() { return false; }
  virtual bool AfterProcess() { return false; }
  // Fills the network's input tensor for the rectangle (already grown by the overlap).
  virtual bool PreparePatch(CNNImage* /*pInput*/, const Rect& /*rect*/) { return false; }
  // Stores the network's output for the rectangle (without the overlap); false when the output
  // does not cover it, which fails the band.
  virtual bool PutbackPatch(const CNNImage* /*pOutput*/, const Rect& /*rect*/) { return false; }

  CNeuralNetwork m_Network;
  int m_nPatchSize = 0;
  int m_nOverlap = 0;  // context added on every side of a patch
};

class CNNDeLensBlur : public CNNAlgorithm {
 public:
  bool PrepareInput() override;
  bool AfterProcess() override;
  bool PreparePatch(CNNImage* pInput, const Rect& rect) override;
  bool PutbackPatch(const CNNImage* pOutput, const Rect& rect) override;

  CChannel8 m_chGray;    // the source's luminance, 8-bit sRGB
  CChannel8 m_chResult;  // the sharpened luminance, 8-bit sRGB
};
