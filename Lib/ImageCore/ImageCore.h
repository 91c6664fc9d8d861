#pragma once
// The image model in one include.
#include "Channel.h"
#include "ColorHelpers.h"
#include "ColorSpace.h"
#include "ImageCodec.h"
#include "ImageList.h"
#include "Pixel.h"
#include "Resample.h"
#include "TarnholtImage.h"
#include "TarnholtNew.h"
#include "VarStr.h"
// The layered document.
#include "BVDoc.h"
#include "BVLayer.h"
#include "BlendPixel.h"
#include "TextLayer.h"
// Records: the payload codec and the document record with its files.
#include "DocumentRecord.h"
#include "LosslessCodec.h"
#include "RecordStream.h"
// Photo metadata: EXIF items and record, maker notes, project-file metadata records, EXIF
// writing; camera RAW files.
#include "ExifWriter.h"
#include "MakerNote.h"
#include "MetaData.h"
#include "MetaRecord.h"
#include "RAW.h"
